#include "entry/price_panel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/description_field.h"
#include "data/money.h"
#include "data/proposal.h"
#include "entry/entry_screen.h"
#include "entry/item_panel.h"
#include "entry/price_writes.h"
#include "runtime/keys/key_codes.h"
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

// The lines a confirmed price was written to, with what VALOR held before,
// for F3 to put back.
struct PriceWrite {
  uint32_t picked = 0;  // the line that was edited, locked for the write
  std::vector<uint32_t> recnos;
  std::vector<std::string> before;  // VALOR's bytes, parallel to recnos
  std::string shown_price;          // the price as the note shows it
};

// Steps of one picked line: panel, price, totals, lock, confirmation and
// propagation through compi; indice is controlling again afterwards.
LineOutcome edit_line(Runtime& rt, uint32_t recno, Value& PRECO, PriceWrite& written) {
  table::WorkArea& area = rt.tables.area();
  area.go_to(recno);
  rt.console.clear(2, 26, 11, 78);
  rt.console.box(2, 26, 11, 78, 2);
  std::string YN = " ";
  int unreadable = 0;
  PRECO = record_value(rt, "VALOR", unreadable);

  show(rt, 3, "Orcamento: ", record_value(rt, "ORCAMENTO", unreadable));
  // Row 4 is free in the panel: the line's description, cut to the panel,
  // for a proposal that has one.
  if (const int d = data::description_field(area.table().fields()); d >= 0) {
    std::string text = area.eof() ? std::string() : std::string(area.table().field_bytes(area.recno(), d));
    text.resize(78 - 39, ' ');
    show(rt, 4, "Descricao: ", Value(text));
  }
  const Value COMPOSICAO = record_value(rt, "COMPOSICAO", unreadable);
  show(rt, 5, "Composic.: ", COMPOSICAO);
  show(rt, 6, "Unidade..: ", record_value(rt, "UNIDADE", unreadable));
  const Value QUANTIDADE = record_value(rt, "QUANTIDADE", unreadable);
  const Value BDIN = record_value(rt, "BDIN", unreadable);
  show(rt, 7, "Quant....: ", QUANTIDADE, "@E ###,###,###.##");
  if (unreadable > 0) {
    // Told before the price is typed, so that the total shown is understood.
    rt.console.say_utf8(20, 3, std::to_string(unreadable) + " campo(s) sem número: vale(m) 0");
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
    // No bid has a negative unit price: one typed is refused and the field
    // opens again on the stored price (a stored one is let through).
    const Value stored = PRECO;
    while (form::read_modal(rt, gets, "ANEXOD") && number_of(PRECO) < 0) {
      show_note(rt, screen_text("Preço negativo não é aceito"));
      PRECO = stored;
      form::draw_field(rt, gets[0], rt.console.enhanced());
    }
    show_note(rt, {});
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
    written = PriceWrite{};
    written.picked = recno;
    if (YN == "S" && composicao >= 0 && valor >= 0) {
      std::vector<uint32_t> lines;
      std::vector<std::string> before;
      while (!area.eof() && area.table().field_bytes(area.recno(), composicao) == COMPANT) {
        lines.push_back(area.recno());
        before.emplace_back(area.table().field_bytes(area.recno(), valor));
        area.skip(1);
      }
      // One bulk write with its redo record. A write refused (the disk
      // full...) goes to the error alert: Retry writes again, Default stops
      // there, the lines written so far kept.
      (void)rt.attempt([&] { return propagate_price(area, composicao, valor, COMPANT, PRECO, lines); });
      // The lines that hold the price now are the ones written.
      const auto price = table::dbf::encode_value(area.table().fields()[static_cast<size_t>(valor)], PRECO);
      for (size_t i = 0; price && i < lines.size(); ++i) {
        if (area.table().field_bytes(lines[i], valor) != *price) continue;
        written.recnos.push_back(lines[i]);
        written.before.push_back(std::move(before[i]));
      }
    }
    if (YN == "S")
      written.shown_price = text::alltrim(text::transform(Value(Number{number_of(PRECO), 19, 2}), "@E #,###,###,###,###.##"));
  }
  (void)data::switch_index(rt, data::kIndiceName);
  return YN == "S" ? LineOutcome::Written : LineOutcome::Done;
}

// F2: a composition field on the list screen; the highlight goes to the
// first entry of the first composition that is not below the code typed.
// Esc, or a field left blank, keeps it; a code beyond every entry is told
// on the note line.
std::optional<int> find_in_list(Runtime& rt, const ItemList& list, int position, std::u32string& note,
                                bool& note_is_find) {
  constexpr int kRow = 22, kCol = 30;
  const std::string saved = rt.console.save_screen(kRow, kCol, kRow, 78);
  const std::u32string label = screen_text("Composição: ");
  rt.console.say(kRow, kCol, label);
  std::string code(13, ' ');
  {
    form::GetList gets;
    gets.add(rt, kRow, kCol + static_cast<double>(label.size()), form::ref(code, "DESCRELEMV"), "@K ##.###.####-#");
    (void)form::read_modal(rt, gets, "ANEXOD");
  }
  rt.console.restore_screen(kRow, kCol, kRow, 78, saved);
  if (rt.keyboard.lastkey() == keys::kEsc || blank_composition(code)) return position;
  const int hit = find_composition(rt.tables.area(), list, code);
  if (hit == 0) {
    note = screen_text("Nenhuma composição a partir de ") + cp437_cells(typed_code(code));
    note_is_find = true;
    show_note(rt, note);
    return position;
  }
  // A code found takes back only what an earlier find said.
  if (note_is_find) {
    show_note(rt, {});
    note.clear();
    note_is_find = false;
  }
  return hit;
}

// F3: the lines the last confirmed price went to get back the price they
// held, with the lock, the error handling and the durable point of the
// write itself. Only the last confirmation can be undone, once.
void undo_last_price(Runtime& rt, PriceWrite& last, std::u32string& note) {
  table::WorkArea& area = rt.tables.area();
  const int valor = area.field_pos("VALOR") - 1;
  if (last.recnos.empty() || valor < 0) {
    note = screen_text("Nada a desfazer");
    show_note(rt, note);
    return;
  }
  area.go_to(last.picked);
  if (!data::BLOQUEIA(rt, 5)) {
    note = screen_text("Registro Indisponível: nada desfeito");
    show_note(rt, note);
    return;
  }
  std::vector<table::RecordValue> restore;
  restore.reserve(last.recnos.size());
  for (size_t i = 0; i < last.recnos.size(); ++i) restore.push_back({last.recnos[i], last.before[i]});
  // One bulk write with its redo record, as the price's own: a kill or a
  // power cut leaves every line with the new price or the old one, and the
  // next open finishes it. Retry at the alert writes again whole; Default
  // keeps the undo for another F3.
  if (rt.attempt([&] { return restore_prices(area, valor, restore); }).ok()) {
    const size_t n = last.recnos.size();
    note = screen_text("Preço anterior de volta em " + std::to_string(n) + (n == 1 ? " linha" : " linhas"));
    last = PriceWrite{};
  } else {
    note = screen_text("Preço anterior não gravado; F3 tenta de novo");
  }
  // The durable point once the note is on the terminal, as after a
  // confirmed price: the screen does not wait for the disk.
  show_note(rt, note);
  rt.console.refresh();
  (void)data::commit_table(rt);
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
  // Shown only for a proposal that has a description field.
  const std::unique_ptr<ItemPanel> panel = ItemPanel::make(rt);
  std::u32string note;  // the note line's cells, drawn again with the list screen
  bool note_is_find = false;  // the note is F2's "nothing from this code"
  PriceWrite last;
  form::PickListHooks hooks;
  if (panel) {
    hooks.highlighted = [&](int position) { panel->draw(rt, list.M2[static_cast<size_t>(position - 1)]); };
  }
  hooks.key = [&](int key, int position) -> std::optional<int> {
    if (key == keys::kF2) return find_in_list(rt, list, position, note, note_is_find);
    if (key == keys::kF3) {
      note_is_find = false;
      undo_last_price(rt, last, note);
      return position;
    }
    return std::nullopt;
  };
  while (true) {
    draw_list_screen(rt);
    if (panel) panel->draw_frame(rt);
    if (!note.empty()) show_note(rt, note);
    RESP = form::achoice(rt, 2, 2, 22, 27, list.M1, RESP, "ANEXOD", commit, hooks);
    if (RESP == 0) return;
    const LineOutcome outcome = edit_line(rt, list.M2[static_cast<size_t>(RESP - 1)], PRECO, last);
    if (outcome == LineOutcome::Again) continue;
    written = outcome == LineOutcome::Written;
    note.clear();
    note_is_find = false;
    if (written && !last.recnos.empty()) {
      const size_t n = last.recnos.size();
      note = screen_text("Preço " + last.shown_price + " gravado em " + std::to_string(n) +
                         (n == 1 ? " linha" : " linhas") + "; F3 desfaz");
    }
    RESP += 1;
    if (RESP == list.FINAL) RESP = 1;
  }
}

}  // namespace lb::entry
