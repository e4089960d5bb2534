// The backdrop shared by the proposal screen and the item list screen.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace lb::entry {

// Fills the whole screen with the shade, frames its border with a double
// line and writes `title` at (1, `title_col`), in the current colours.
void draw_entry_backdrop(Runtime& rt, int title_col, std::string_view title);

}  // namespace lb::entry
