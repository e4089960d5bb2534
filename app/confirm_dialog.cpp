/*
 * Saves the rows it covers, runs a two-choice menu in a centred box, then puts the colour and the
 * rows back.
 */
#include "app/confirm_dialog.h"

#include <string>

#include "runtime/form/menu.h"

namespace lb::app {

int CONFIRMA(Runtime& rt, std::string_view message) {
  double w = static_cast<double>(message.size()) + 2;
  if (w < 16) w = 16;
  double c = (80 - w) / 2;
  std::string saved = rt.console.save_screen(19, 0, 23, 79);
  std::string CORANTIG = rt.console.set_color("w/b,n/w");
  rt.console.clear(19, c, 22, c + w);
  rt.console.set_pos(19, c);
  rt.console.box(19, c, 22, c + w, 2);
  rt.console.say(20, c + 2, message);
  // The choices span 9 columns, "Sim", three blanks and "Nao"; a 19-character message gives w = 21
  // and COLUNA = 6.
  double COLUNA = (w - 9) / 2;
  form::at_prompt(rt, 21, c + COLUNA, "Sim");
  form::at_prompt(rt, 21, c + COLUNA + 6, "Nao");
  int CONFIRM = form::menu_to(rt, "CONFIRM", "CONFIRMA");
  rt.console.set_color(CORANTIG);
  rt.console.restore_screen(19, 0, 23, 79, saved);
  return CONFIRM;
}

}  // namespace lb::app
