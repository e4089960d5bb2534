/*
 * Paints in layers: the shade goes first, since it would cover the frame and title.
 */
#include "entry/entry_screen.h"

namespace lb::entry {

void draw_entry_backdrop(Runtime& rt, int title_col, std::string_view title) {
  console::Console& con = rt.console;
  con.box(0, 0, 24, 79, console::kFrameShade);
  con.box(0, 0, 24, 79, 2);
  con.say(1, title_col, title);
}

}  // namespace lb::entry
