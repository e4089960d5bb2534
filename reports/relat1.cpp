#include "reports/relat1.h"

#include <future>
#include <string>
#include <vector>

#include "data/money.h"
#include "reports/cent_sum.h"
#include "reports/print_output.h"
#include "reports/proposal_fields.h"
#include "reports/report_dialogue.h"
#include "runtime/device/print_head.h"
#include "runtime/form/get.h"
#include "runtime/form/read.h"
#include "runtime/platform/parallel_scan.h"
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
// the header is written and the current record's budget number ORCAMENTO;
// LIN becomes 8 and PAG counts up.
void CABECALHO(Listing& l, std::string_view ORCAMENTO) {
  device::Device& dev = l.rt.device;
  dev.say(1, 2, kRule);
  dev.say(2, 2, "DATA : ");
  dev.out(text::dtoc(text::date_from_tm(l.rt.clock.local_now()), l.rt.settings.date_format));
  dev.say(3, 2, kTitle);
  dev.out(text::str(l.PAG, 3, 0));
  dev.say(4, 2, kRule);
  dev.say(5, 2, "NUMERO DO ORCAMENTO: ");
  dev.out(ORCAMENTO);
  dev.say(7, 1, kColumns);
  l.LIN = 8;
  l.PAG += 1;
}

bool same_category(std::string_view a, std::string_view b) {
  return a.substr(0, 2) == b.substr(0, 2);
}

// Records taken from the index at a time: their lines are formatted on
// several threads, then laid out on the pages in order.
constexpr size_t kBlockRecords = size_t{1} << 15;
constexpr unsigned kMaxThreads = 8;

// The lines of a run of records from column 1 on, each as the print file
// takes it once the head is at column 1 of the line's row: the bytes, where
// each line ends in them, the column it leaves the head at, and its total.
struct FormattedLines {
  std::string bytes;
  std::vector<size_t> end;
  std::vector<int> col;
  std::vector<double> total;
  Unreadable unreadable;

  void clear() {
    bytes.clear();
    end.clear();
    col.clear();
    total.clear();
    unreadable = {};
  }
};

// The line of record `recno`, column by column from left to right, with
// TOTALCBDI (TRUNCAR of price times quantity, plus its BDI) in the last.
void format_line(const Listing& l, uint32_t recno, FormattedLines& out) {
  const ProposalFields& f = l.fields;
  const FieldSet& fs = f.fields();
  std::string& bytes = out.bytes;
  device::HeadPosition head{0, 1};
  auto text_at = [&](int col, std::string_view text) {
    device::move_head(head, 0, col, bytes);
    bytes.append(text);
    head.col += static_cast<int>(text.size());
  };
  auto number_at = [&](int col, double value, const text::NumericPicture& picture) {
    device::move_head(head, 0, col, bytes);
    const size_t at = bytes.size();
    bytes.resize(at + static_cast<size_t>(picture.width()));
    picture.format(value, bytes.data() + at);
    head.col += picture.width();
  };
  text_at(1, f.text_at(recno, fs.nordem));
  text_at(5, f.text_at(recno, fs.composicao));
  text_at(19, f.text_at(recno, fs.unidade));
  const double QUANTIDADE = f.number_at(recno, fs.quantidade, out.unreadable);
  number_at(25, QUANTIDADE, l.quantity);
  const double BDIN = f.number_at(recno, fs.bdin, out.unreadable);
  number_at(40, BDIN, l.rate);
  const double VALOR = f.number_at(recno, fs.valor, out.unreadable);
  number_at(47, VALOR, l.money);
  const double TOTALCBDI = data::line_total(VALOR, QUANTIDADE, BDIN).total;
  number_at(74, TOTALCBDI, l.money);
  out.end.push_back(bytes.size());
  out.col.push_back(head.col);
  out.total.push_back(TOTALCBDI);
}

// Records in index order and their lines, formatted on several threads.
struct Block {
  std::vector<uint32_t> records;
  std::vector<FormattedLines> parts;
};

// The next records of the index, up to kBlockRecords, with the stop check
// between records; none at end of file.
void take_block(Runtime& rt, Block& block) {
  table::WorkArea& area = rt.tables.area();
  block.records.clear();
  while (!area.eof() && block.records.size() < kBlockRecords) {
    block.records.push_back(area.recno());
    area.skip(1);
    if (rt.interrupted()) rt.check_interrupt();
  }
}

void format_block(const Listing& l, Block& block) {
  const std::vector<uint32_t>& records = block.records;
  const unsigned count = platform::parts_for(records.size(), 4096, kMaxThreads);
  block.parts.resize(count);
  const size_t step = records.size() / count;
  platform::run_parts(count, [&](unsigned p) {
    FormattedLines& out = block.parts[p];
    out.clear();
    const size_t last = p + 1 == count ? records.size() : (p + 1) * step;
    for (size_t i = p * step; i < last; ++i) format_line(l, records[i], out);
  });
}

// The running totals and the record that opened the budget and the category.
struct Totals {
  CentSum T1, T2, T3;
  std::string ORCANT, COMPANT;
};

// The record loop over one formatted block: the breaks, the headers and the
// lines, in index order.
void lay_out(Listing& l, const Block& block, Totals& t) {
  Runtime& rt = l.rt;
  device::Device& dev = rt.device;
  ProposalFields& f = l.fields;
  const FieldSet& fs = f.fields();
  size_t i = 0;
  for (const FormattedLines& part : block.parts) {
    f.add_unreadable(part.unreadable);
    size_t from = 0;
    for (size_t k = 0; k < part.end.size(); ++k, ++i) {
      const uint32_t recno = block.records[i];
      const std::string_view ORCAMENTO = f.text_at(recno, fs.orcamento);
      const std::string_view COMPOSICAO = f.text_at(recno, fs.composicao);
      if (l.LIN >= kPageFull) CABECALHO(l, ORCAMENTO);
      if (ORCAMENTO != t.ORCANT) {
        l.LIN += 1;
        l.total(l.LIN, "TOTAL CATEGORIA  :", t.T1.value());
        l.LIN += 1;
        l.total(l.LIN, "TOTAL ORCAM.:", t.T2.value());
        t.T1 = {};
        t.T2 = {};
        t.ORCANT.assign(ORCAMENTO);
        t.COMPANT.assign(COMPOSICAO);
        CABECALHO(l, ORCAMENTO);
      }
      if (!same_category(t.COMPANT, COMPOSICAO)) {
        l.LIN += 1;
        if (l.LIN >= kPageFull) CABECALHO(l, ORCAMENTO);
        l.total(l.LIN, "TOTAL CATEGORIA  :", t.T1.value());
        l.LIN += 2;
        t.T1 = {};
        t.COMPANT.assign(COMPOSICAO);
      }
      dev.pos(l.LIN, 1);
      dev.out_moved(std::string_view(part.bytes).substr(from, part.end[k] - from), part.col[k]);
      from = part.end[k];
      const double TOTALCBDI = part.total[k];
      t.T1.add(TOTALCBDI);
      t.T2.add(TOTALCBDI);
      t.T3.add(TOTALCBDI);
      l.LIN += 1;
      if (rt.interrupted()) rt.check_interrupt();
    }
  }
}

void write_listing(Listing& l) {
  ProposalFields& f = l.fields;
  Totals t;
  t.ORCANT.assign(f.orcamento());
  t.COMPANT.assign(f.composicao());
  CentSum& T1 = t.T1;
  CentSum& T2 = t.T2;
  CentSum& T3 = t.T3;

  // One block is laid out while the next is formatted. The blocks outlive
  // the job that formats one, which is waited for when it is dropped.
  Block blocks[2];
  std::future<void> formatting;
  auto start_formatting = [&](Block& block) {
    formatting = platform::start_job([&l, &block] { format_block(l, block); });
  };
  take_block(l.rt, blocks[0]);
  if (!blocks[0].records.empty()) start_formatting(blocks[0]);
  for (int now = 0; !blocks[now].records.empty(); now = 1 - now) {
    formatting.get();
    Block& next = blocks[1 - now];
    take_block(l.rt, next);
    if (!next.records.empty()) start_formatting(next);
    lay_out(l, blocks[now], t);
  }

  // At end of file: a header here shows blanks for the budget number.
  l.LIN += 1;
  if (l.LIN >= kPageFull) CABECALHO(l, f.orcamento());
  l.total(l.LIN, "TOTAL CATEGORIA  :", T1.value());
  l.LIN += 2;
  if (l.LIN >= kPageFull) CABECALHO(l, f.orcamento());
  l.total(l.LIN, "TOTAL ORCAM.:", T2.value());
  l.LIN += 2;
  if (l.LIN >= kPageFull) CABECALHO(l, f.orcamento());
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
