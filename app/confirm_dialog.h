// The yes-or-no question in a small double-framed box near the bottom of the screen.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace lb::app {

// Asks `message` (at most 77 characters) with the choices "Sim" and "Nao".
// Returns 1 for "Sim", 2 for "Nao", 0 after Esc. Leaves the screen and the
// colour setting as it found them.
int CONFIRMA(Runtime& rt, std::string_view message);

}  // namespace lb::app
