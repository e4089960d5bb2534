#include "entry/price_panel.h"

#include <string>

#include "data/money.h"
#include "data/proposal.h"
#include "entry/entry_screen.h"
#include "runtime/form/get.h"
#include "runtime/form/pick_list.h"
#include "runtime/form/read.h"
#include "runtime/table/dbf_codec.h"
#include "runtime/text/format.h"

namespace lb::entry {
namespace {

void draw_list_screen(Runtime& rt) {
  draw_entry_backdrop(rt, 31, "INCLUSAO DE VALORES");
  rt.console.box(1, 1, 23, 28, 1);
}

// A field of the current record; at end of file, or for a missing field,
// its blank value. A numeric field that holds no number gives 0 and is
// counted in `unreadable`.
Value record_value(Runtime& rt, std::string_view name, int& unreadable) {
  table::WorkArea& area = rt.tables.area();
  const int f = area.field_pos(name) - 1;
  if (f < 0) return Value(std::string());
  const table::DbfField& field = area.table().fields()[static_cast<size_t>(f)];
  if (field.type == table::FieldType::Numeric) {
    std::optional<double> v = area.eof() ? 0.0 : table::dbf::number_in_field(area.table().field_bytes(area.recno(), f));
    if (!v) ++unreadable;
    return Value(Number{v.value_or(0), field.width, field.decimals});
  }
  if (Result<Value> v = area.get(f)) return *v;
  return Value(std::string(static_cast<size_t>(field.width), ' '));
}

double number_of(const Value& v) {
  const auto* n = std::get_if<Number>(&v);
  return n ? n->value : 0;
}

// Shows a value with its label at (row, 27); the value starts at column 39.
void show(Runtime& rt, double row, std::string_view label, Value value, std::string_view picture = {}) {
  rt.console.say(row, 27, label);
  form::GetList gets;
  gets.add(rt, row, 39, form::ref(value), picture);
  gets.kill();
}

// Where the confirmation left the line.
enum class LineOutcome { Done, Written, Again };

// Steps of one picked line: panel, price, totals, lock, confirmation and
// propagation through compi; indice is controlling again afterwards.
LineOutcome edit_line(Runtime& rt, uint32_t recno, Value& PRECO) {
  table::WorkArea& area = rt.tables.area();
  area.go_to(recno);
  rt.console.clear(2, 26, 11, 78);
  rt.console.box(2, 26, 11, 78, 2);
  std::string YN = " ";
  int unreadable = 0;
  PRECO = record_value(rt, "VALOR", unreadable);

  show(rt, 3, "Orcamento: ", record_value(rt, "ORCAMENTO", unreadable));
  const Value COMPOSICAO = record_value(rt, "COMPOSICAO", unreadable);
  show(rt, 5, "Composic.: ", COMPOSICAO);
  show(rt, 6, "Unidade..: ", record_value(rt, "UNIDADE", unreadable));
  const Value QUANTIDADE = record_value(rt, "QUANTIDADE", unreadable);
  const Value BDIN = record_value(rt, "BDIN", unreadable);
  show(rt, 7, "Quant....: ", QUANTIDADE, "@E ###,###,###.##");
  if (unreadable > 0) {
    // Told before the price is typed, so that the total shown is understood.
    rt.console.say(20, 3, std::to_string(unreadable) + " campo(s) sem numero: vale(m) 0");
    rt.keyboard.inkey(0);
  }
  const std::string COMPANT = is_string(COMPOSICAO) ? std::get<std::string>(COMPOSICAO) : std::string();

  // The price field refuses, at the read, a price VALOR cannot hold.
  rt.console.say(8, 27, "Preco....: ");
  {
    form::GetList gets;
    const int valor = area.field_pos("VALOR") - 1;
    form::ValueRef price = form::ref(PRECO, "PRECO");
    if (valor >= 0) {
      const table::DbfField& f = area.table().fields()[static_cast<size_t>(valor)];
      price = form::bounded(std::move(price), f.width, f.decimals);
    }
    gets.add(rt, 8, 39, std::move(price), "@E #,###,###,###.##");
    (void)form::read_modal(rt, gets, "ANEXOD");
  }

  show(rt, 9, "BDI Novo.: ", BDIN, "@E ###.##");
  const data::LineTotal line = data::line_total(number_of(PRECO), number_of(QUANTIDADE), number_of(BDIN));
  show(rt, 10, "Total....: ", Value(Number{line.total, 19, 2}), "@E #,###,###,###.##");

  if (!data::BLOQUEIA(rt, 5)) {
    rt.console.say(20, 3, "Registro Indisponivel!!!!");
    rt.keyboard.inkey(0);
    return LineOutcome::Again;
  }

  while (YN != "S" && YN != "N") {
    rt.console.say(23, 50, "DADOS OK(S/N)? ");
    {
      form::GetList gets;
      gets.add(rt, 23, 66, form::ref(YN, "YN"), "!");
      (void)form::read_modal(rt, gets, "ANEXOD");
    }
    if (!data::switch_index(rt, data::kCompiName).ok()) {
      (void)data::switch_index(rt, data::kIndiceName);
      return LineOutcome::Again;
    }
    area.go_top();
    (void)area.seek(text::trim(COMPANT));  // lands on the composition's first visible line, or EOF
    const int composicao = area.field_pos("COMPOSICAO") - 1;
    const int valor = area.field_pos("VALOR") - 1;
    while (YN == "S" && !area.eof() && composicao >= 0 && valor >= 0 &&
           area.table().field_bytes(area.recno(), composicao) == COMPANT) {
      // A write refused (the disk full...) goes to the error alert: Retry
      // writes again, Default stops here, the lines written so far kept.
      if (!rt.attempt([&] { return area.replace(valor, PRECO); }).ok()) break;
      area.skip(1);
    }
  }
  (void)data::switch_index(rt, data::kIndiceName);
  return YN == "S" ? LineOutcome::Written : LineOutcome::Done;
}

}  // namespace

void run_item_list(Runtime& rt, const ItemList& list, Value& PRECO) {
  int RESP = 1;
  // A confirmed price is made durable once the list is back on screen; keys
  // typed meanwhile wait in the terminal. A refused commit was reported, and
  // the close writes again.
  bool written = false;
  auto commit = [&] {
    if (written) (void)data::commit_table(rt);
    written = false;
  };
  while (true) {
    draw_list_screen(rt);
    RESP = form::achoice(rt, 2, 2, 22, 27, list.M1, RESP, "ANEXOD", commit);
    if (RESP == 0) return;
    const LineOutcome outcome = edit_line(rt, list.M2[static_cast<size_t>(RESP - 1)], PRECO);
    if (outcome == LineOutcome::Again) continue;
    written = outcome == LineOutcome::Written;
    RESP += 1;
    if (RESP == list.FINAL) RESP = 1;
  }
}

}  // namespace lb::entry
