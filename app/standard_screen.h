// The standard screen behind the main menu, and the framed menu box.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace lb::app {

// A menu table: rows of prompt and message (code page 437).
using MenuTable = std::vector<std::array<std::string, 2>>;

// Clears the screen and draws the two title boxes, the shaded work area and
// the message-line box, with the organisation line, system title, time,
// version, `name` and the date, all in the current colour.
void TELAPADRAO(Runtime& rt, std::string_view name);

// Draws a box around the table's prompts from (top, left), its interior
// cleared, and announces each prompt with its message for the next light-bar
// menu.
void MONTAMENU(Runtime& rt, double top, double left, const MenuTable& table);

}  // namespace lb::app
