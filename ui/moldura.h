// MOLDURA: a framed panel with a centred title.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace lb::ui {

// MOLDURA(top, left, bottom, right, draw, title): when `draw` is true, clears
// the rectangle (corners included) to blanks, puts the cursor at (top, left)
// and draws a single-line box on its border cells; then, when the title is
// not empty, writes it on row `top` from column left + (right - left - length)
// / 2, truncated, over the frame, whether or not the box was drawn. Colours
// are the current setting's standard pair.
void MOLDURA(Runtime& rt, double top, double left, double bottom, double right, bool draw, std::string_view title);

// MOLDURA called with fewer than six arguments: "NUMERO DE PARAMETROS
// INVALIDOS" at (23, 10), nothing drawn, no wait.
void moldura_too_few_arguments(Runtime& rt);
template <class... Args>
requires(sizeof...(Args) < 6) void MOLDURA(Runtime& rt, Args&&...) {
  moldura_too_few_arguments(rt);
}

}  // namespace lb::ui
