// The centred one-line notice in a framed, shadowed box (AVISO), shown while
// a long task runs.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace lb::ui {

// AVISO: a box from (LINHA - 1, C - 1) to (LINHA + 1, C + L) in the notice
// colour C_AVISO ("W/R,W/R" when it is not a text), single frame and shadow,
// and the text at (LINHA, C), with L the text's length and C = (80 - L) / 2
// truncated. Written with device output, so the device must be the screen.
// What was under the box is not saved; the caller's colour setting is kept.
void AVISO(Runtime& rt, double LINHA, std::string_view text);

}  // namespace lb::ui
