// The light-bar menu: prompts announced one by one (__ATPROMPT), then run as
// one selection (__MENUTO) on a named variable.
#pragma once

#include <string_view>

#include "runtime/runtime.h"

namespace lb::form {

// __ATPROMPT: writes the prompt at once in the standard pair and adds it,
// with its message, to the pending prompts of the next menu.
void at_prompt(Runtime& rt, double row, double col, std::string_view prompt, std::string_view message = {});

// __MENUTO: runs the selection over the pending prompts, starting on the
// choice held by the variable `name` (1 when it is not a number or below 1,
// the last prompt when above). Returns the chosen prompt's number or 0 after
// Esc, and stores it in the variable. When no variable of that name exists
// the menu creates one for its own duration. `procedure` is the name of the
// routine running the menu, handed to hot-key actions. The highlighted
// prompt's message is written on the message row when the highlight is drawn
// at the start, after a movement key and on the chosen prompt; after a hot
// key's action only the prompts are drawn again, so what the action left on
// the message row stays. Empties the pending prompts. With no pending prompt
// it returns 0 at once.
int menu_to(Runtime& rt, std::string_view name, std::string_view procedure);

}  // namespace lb::form
