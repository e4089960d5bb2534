/*
 * Runs the dialogue that comes before a report lists anything: ask for a number, open its table,
 * index it and show notices on row 20. open_report_proposal has to succeed first, because
 * index_report_proposal and show_price_gaps work on the table it leaves in the current work area.
 * Failures end in a false result, which the caller must check before going on.
 */
#include "reports/report_dialogue.h"

#include <string>

#include "data/price_gaps.h"
#include "data/proposal.h"
#include "runtime/form/get.h"
#include "runtime/form/read.h"
#include "runtime/text/code_pages.h"

namespace lb::reports {

bool open_report_proposal(Runtime& rt, std::string_view routine, std::string* number) {
  std::string ORC = "      ";
  rt.console.clear(4, 0, 24, 79);
  rt.console.set_pos(4, 0);
  rt.device.say(10, 10, "QUAL O ORCAMENTO? ");
  form::GetList gets;
  gets.add(rt, 10, 29, form::ref(ORC, "ORC"), "@R X999/99");
  form::read_modal(rt, gets, routine);
  gets.kill();
  if (ORC == "      ") return false;
  // Handed over before the file checks, so the caller has the number even when a later step
  // returns false.
  if (number) *number = ORC;

  const std::string ARQUIVO = data::proposal_file_name(ORC);
  if (!data::FILE(ARQUIVO)) {
    rt.device.say(20, 3, "Arquivo de proposta inexistente!!!");
    rt.keyboard.inkey(0);
    return false;
  }
  if (!data::ABRE(rt, ARQUIVO)) {
    rt.device.say(20, 3, "Arquivo sendo usado!!!!!");
    rt.keyboard.inkey(0);
    return false;
  }
  return rt.tables.area().used();  // not when the open failed and the user went on
}

bool index_report_proposal(Runtime& rt) {
  if (!data::build_report_index(rt).ok()) return false;
  rt.console.box(19, 0, 21, 79, 2);
  return true;
}

void clear_report_areas(Runtime& rt) {
  rt.console.clear(20, 3, 20, 75);
  rt.console.set_pos(20, 3);
  rt.console.clear(5, 0, 18, 77);
  rt.console.set_pos(5, 0);
}

void report_notice(Runtime& rt, std::string_view text) {
  rt.console.clear(20, 3, 20, 75);
  std::u32string shown = text::utf8_chars(text);
  // The cut counts decoded characters, not bytes, so an accented letter takes one place and is
  // never split. Columns 3 to 75 hold exactly 73.
  if (shown.size() > 73) shown.resize(73);
  rt.console.say(20, 3, shown);
  rt.keyboard.inkey(0);
}

void show_price_gaps(Runtime& rt, int row, int col) {
  const table::WorkArea& area = rt.tables.area();
  if (!area.used()) return;
  const table::DbfTable& t = area.table();
  const int valor = t.field_index("VALOR");
  // The negative index must be ruled out before the cast to size_t.
  if (valor < 0 || t.fields()[static_cast<size_t>(valor)].type != table::FieldType::Numeric) return;
  const std::string note = data::price_gaps_note(data::count_price_gaps(t, valor, rt.settings.deleted));
  if (!note.empty()) rt.console.say_utf8(row, col, note);
}

}  // namespace lb::reports
