// MENSAGEM: a message on one line for a while, then the line cleared.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/runtime.h"

namespace lb::ui {

// MENSAGEM(row, column, text, wait): writes 60 blanks and then the text at
// (row, column) in the standard pair, waits up to `wait` seconds for a key
// (without a wait, or below 0.01 seconds, for ever), throws the key away and
// writes the 60 blanks again. The wait is a plain key wait: hot keys do not
// act in it. Whatever of the text lies beyond 60 columns stays.
void MENSAGEM(Runtime& rt, double row, double col, std::string_view text, std::optional<double> wait = std::nullopt);
// The same with characters (a text read from a file of the deployment).
void MENSAGEM(Runtime& rt, double row, double col, std::u32string_view text, std::optional<double> wait = std::nullopt);

}  // namespace lb::ui
