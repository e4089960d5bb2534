/*
 * Centres a one-row notice: JANELA paints the box, then the text goes over its cleared middle row.
 */
#include "ui/aviso.h"

#include <string>

#include "ui/janela.h"

namespace lb::ui {

void AVISO(Runtime& rt, double LINHA, std::string_view text) {
  const std::string kept = rt.console.color_string();
  const Value* v = rt.vars.find("C_AVISO");
  const std::string C_AVISO = (v && is_string(*v)) ? std::get<std::string>(*v) : std::string("W/R,W/R");
  const double L = static_cast<double>(text.size());
  const double C = (80 - L) / 2;
  JANELA(rt, LINHA - 1, C - 1, LINHA + 1, C + L, C_AVISO, C_AVISO, "S", true);
  rt.device.say(LINHA, C, text);
  // JANELA leaves its own colour set, so the saved one returns last.
  rt.console.set_color(kept);
}

}  // namespace lb::ui
