/*
 * Draws the backdrop of the main menu and the framed list of prompts on it. The title texts come
 * from public variables, and one that is missing or not a string shows as nothing. TELAPADRAO
 * clears the whole screen, so it has to run before MONTAMENU.
 */
#include "app/standard_screen.h"

#include "runtime/form/menu.h"
#include "runtime/text/format.h"

namespace lb::app {
namespace {

// Double line top and bottom, single line at the sides, blank interior.
constexpr std::string_view kMenuFrame = "\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3 ";

std::string string_var(Runtime& rt, std::string_view name) {
  const Value* v = rt.vars.find(name);
  return (v && is_string(*v)) ? std::get<std::string>(*v) : std::string();
}

}  // namespace

void TELAPADRAO(Runtime& rt, std::string_view name) {
  console::Console& con = rt.console;
  con.clear_screen();
  con.box(0, 0, 3, 39, 2);
  con.box(0, 40, 3, 79, 2);
  con.box(4, 0, 21, 79, console::kFrameShade);
  // Drawn after the shading, on the same rectangle, so the line replaces its edge.
  con.box(4, 0, 21, 79, 1);
  con.box(22, 0, 24, 79, 2);
  // Read once, so the time and the date shown belong together.
  std::tm now = rt.clock.local_now();
  con.say(1, 1, string_var(rt, "EMPRESA"));
  con.say(1, 41, string_var(rt, "SISTEMA"));
  con.say(1, 73, text::left(text::time_text(now), 5));
  con.say(2, 1, string_var(rt, "VERSAO"));
  con.say(2, 41, name);
  con.say(2, 70, text::dtoc(text::date_from_tm(now), rt.settings.date_format));
  con.say(23, 1, "MENSAGEM:");
}

void MONTAMENU(Runtime& rt, double top, double left, const MenuTable& table) {
  // front() below needs at least one row.
  if (table.empty()) return;
  double n = static_cast<double>(table.size());
  double p = static_cast<double>(table.front()[0].size());
  // Four prompts of 11 characters at (6, 5) give a box down to (11, 17).
  rt.console.box(top, left, top + n + 1, left + p + 1, kMenuFrame);
  for (size_t i = 0; i < table.size(); ++i)
    form::at_prompt(rt, top + static_cast<double>(i) + 1, left + 1, table[i][0], table[i][1]);
}

}  // namespace lb::app
