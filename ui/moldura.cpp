/*
 * Draws a panel in two independent steps, the box first so that the title can overwrite its top
 * border.
 */
#include "ui/moldura.h"

namespace lb::ui {

void MOLDURA(Runtime& rt, double top, double left, double bottom, double right, bool draw, std::string_view title) {
  if (draw) {
    rt.console.clear(top, left, bottom, right);
    rt.console.set_pos(top, left);
    rt.console.box(top, left, bottom, right, 1);
  }
  if (!title.empty()) {
    const double TAM = right - left;
    // From left 10 to right 50, a 9-character title gets 15.5 and lands on column 25.
    const double NOVAPOS = (TAM - static_cast<double>(title.size())) / 2;
    rt.console.say(top, left + NOVAPOS, title);
  }
}

void moldura_too_few_arguments(Runtime& rt) {
  rt.console.say(23, 10, "NUMERO DE PARAMETROS INVALIDOS");
}

}  // namespace lb::ui
