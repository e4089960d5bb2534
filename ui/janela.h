// Windows with an optional frame, corner marker and shadow (JANELA), and the
// dark-grey shadow of a rectangle (_SOMBRA).
#pragma once

#include <optional>
#include <string_view>

#include "runtime/runtime.h"

namespace lb::ui {

// JANELA: clears the rectangle (X1, Y1)-(X2, Y2) in COR_FUNDO, draws on its
// border a single frame (FRAME1) when MOLDURA begins with "S" or a double
// one (FRAME2) when it begins with "D", both in COR_MOLDURA, writes the
// marker 0xFE over the top-left corner when MOUSE is true (default false)
// and shadows the rectangle when SOMBRA is true (the default). Leaves the
// colour setting at the last colour applied: COR_MOLDURA after a frame,
// otherwise COR_FUNDO. Always true.
bool JANELA(Runtime& rt, double X1, double Y1, double X2, double Y2, std::string_view COR_FUNDO,
            std::string_view COR_MOLDURA, std::string_view MOLDURA, std::optional<bool> SOMBRA = std::nullopt,
            std::optional<bool> MOUSE = std::nullopt);

// _SOMBRA: the two columns right of the rectangle from row X1 + 1 to X2 + 1,
// and row X2 + 1 from column Y1 + 2 to Y2 + 2, keep their characters and
// take the attribute 8 (dark grey on black). Always true.
bool _SOMBRA(Runtime& rt, double X1, double Y1, double X2, double Y2);

}  // namespace lb::ui
