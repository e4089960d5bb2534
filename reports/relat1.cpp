#include "reports/relat1.h"

#include <string>

#include "data/money.h"
#include "reports/cent_sum.h"
#include "reports/print_output.h"
#include "reports/proposal_fields.h"
#include "reports/report_dialogue.h"
#include "runtime/form/get.h"
#include "runtime/form/read.h"
#include "runtime/text/format.h"
#include "runtime/text/numeric_picture.h"

namespace lb::reports {
namespace {

constexpr std::string_view kRule =
    "-----------------------------------------------------------------------------------";
constexpr std::string_view kTitle = "LISTAGEM DE ORCAMENTOS           ANEXO D           pag:";
constexpr std::string_view kColumns =
    "SEQ  COMPOSICAO   UNID     QUANTIDADE     BDI             PRECO               TOTAL";
constexpr int kPageFull = 62;

// The state the listing's routines share: the print row, the page number and
// the compiled templates of the value columns.
struct Listing {
  Runtime& rt;
  ProposalFields& fields;
  int LIN = 64;
  int PAG = 1;
  text::NumericPicture quantity{"@E ##,###,###.##"};
  text::NumericPicture rate{"@E ###.##"};
  text::NumericPicture money{"@E ###,###,###,###,###.##"};

  void amount(int row, double value) {
    rt.device.pos(row, 74);
    rt.device.out_pict(value, money);
  }
  void total(int row, std::string_view label, double value) {
    rt.device.say(row, 47, label);
    amount(row, value);
  }
};

// CABECALHO: the page header on rows 1 to 7 with today's date as it is when
// the header is written and the current record's budget number; LIN
// becomes 8 and PAG counts up.
void CABECALHO(Listing& l) {
  device::Device& dev = l.rt.device;
  dev.say(1, 2, kRule);
  dev.say(2, 2, "DATA : ");
  dev.out(text::dtoc(text::date_from_tm(l.rt.clock.local_now()), l.rt.settings.date_format));
  dev.say(3, 2, kTitle);
  dev.out(text::str(l.PAG, 3, 0));
  dev.say(4, 2, kRule);
  dev.say(5, 2, "NUMERO DO ORCAMENTO: ");
  dev.out(l.fields.orcamento());
  dev.say(7, 1, kColumns);
  l.LIN = 8;
  l.PAG += 1;
}

bool same_category(std::string_view a, std::string_view b) {
  return a.substr(0, 2) == b.substr(0, 2);
}

void write_listing(Listing& l) {
  Runtime& rt = l.rt;
  table::WorkArea& area = rt.tables.area();
  device::Device& dev = rt.device;
  ProposalFields& f = l.fields;
  CentSum T1, T2, T3;
  std::string ORCANT(f.orcamento());
  std::string COMPANT(f.composicao());

  while (!area.eof()) {
    if (l.LIN >= kPageFull) CABECALHO(l);
    if (f.orcamento() != ORCANT) {
      l.LIN += 1;
      l.total(l.LIN, "TOTAL CATEGORIA  :", T1.value());
      l.LIN += 1;
      l.total(l.LIN, "TOTAL ORCAM.:", T2.value());
      T1 = {};
      T2 = {};
      ORCANT.assign(f.orcamento());
      COMPANT.assign(f.composicao());
      CABECALHO(l);
    }
    if (!same_category(COMPANT, f.composicao())) {
      l.LIN += 1;
      if (l.LIN >= kPageFull) CABECALHO(l);
      l.total(l.LIN, "TOTAL CATEGORIA  :", T1.value());
      l.LIN += 2;
      T1 = {};
      COMPANT.assign(f.composicao());
    }
    const int row = l.LIN;
    dev.say(row, 1, f.nordem());
    dev.say(row, 5, f.composicao());
    dev.say(row, 19, f.unidade());
    const double QUANTIDADE = f.quantidade();
    dev.pos(row, 25);
    dev.out_pict(QUANTIDADE, l.quantity);
    const double BDIN = f.bdin();
    dev.pos(row, 40);
    dev.out_pict(BDIN, l.rate);
    const double VALOR = f.valor();
    dev.pos(row, 47);
    dev.out_pict(VALOR, l.money);
    const double TOTALCBDI = data::line_total(VALOR, QUANTIDADE, BDIN).total;
    l.amount(row, TOTALCBDI);
    T1.add(TOTALCBDI);
    T2.add(TOTALCBDI);
    T3.add(TOTALCBDI);
    l.LIN += 1;
    area.skip(1);
    if (rt.interrupted()) rt.check_interrupt();
  }

  l.LIN += 1;
  if (l.LIN >= kPageFull) CABECALHO(l);
  l.total(l.LIN, "TOTAL CATEGORIA  :", T1.value());
  l.LIN += 2;
  if (l.LIN >= kPageFull) CABECALHO(l);
  l.total(l.LIN, "TOTAL ORCAM.:", T2.value());
  l.LIN += 2;
  if (l.LIN >= kPageFull) CABECALHO(l);
  l.total(l.LIN, "TOTAL GERAL :", T3.value());
}

// Steps 8 and 9 of the dialogue: true when the user answered S (or s).
bool confirmed(Runtime& rt) {
  std::string CONF = " ";
  rt.device.say(20, 3, "Imprime <S> p/continuar...");
  form::GetList gets;
  gets.add(rt, 20, 30, form::ref(CONF, "CONF"), "!");
  form::read_modal(rt, gets, "RELAT1");
  gets.kill();
  return CONF == "S";
}

}  // namespace

void RELAT1(Runtime& rt) {
  std::string ORC;
  if (!open_report_proposal(rt, "RELAT1", &ORC) || !index_report_proposal(rt)) return;
  if (!confirmed(rt)) {
    clear_report_areas(rt);
    return;
  }
  ProposalFields fields(rt, "RELATORIO");
  if (!fields.ok()) {
    clear_report_areas(rt);
    return;
  }
  const std::string NOMEPROG = "relat1";
  if (ESCOLHEIMP(rt, NOMEPROG)) {
    Listing listing{rt, fields};
    try {
      write_listing(listing);
    } catch (...) {
      discard_print_file(rt, NOMEPROG);
      throw;
    }
    CRIAWORD(rt, NOMEPROG, ORC);
    if (const std::string notice = unreadable_notice(fields.unreadable()); !notice.empty()) report_notice(rt, notice);
  }
  clear_report_areas(rt);
  (void)rt.tables.close_all();  // the report changed nothing; the main loop reports close errors
  rt.tables.select(1);
  rt.settings.console = true;
}

}  // namespace lb::reports
