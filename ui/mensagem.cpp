/*
 * Both MENSAGEM overloads hand their text to one template, which blanks the line, writes the text,
 * waits for a key and blanks again.
 */
#include "ui/mensagem.h"

#include <string>

namespace lb::ui {

namespace {

template <typename Text>
void show_message(Runtime& rt, double row, double col, Text text, std::optional<double> wait) {
  const std::string blanks(60, ' ');
  // Blanking first keeps the tail of a longer earlier text from showing after a shorter one.
  rt.console.say(row, col, blanks);
  rt.console.say(row, col, text);
  // INKEY below 0.01 seconds waits for ever, as an absent wait does.
  (void)rt.keyboard.inkey(wait.value_or(0));
  rt.console.say(row, col, blanks);
}

}  // namespace

void MENSAGEM(Runtime& rt, double row, double col, std::string_view text, std::optional<double> wait) {
  show_message(rt, row, col, text, wait);
}

void MENSAGEM(Runtime& rt, double row, double col, std::u32string_view text, std::optional<double> wait) {
  show_message(rt, row, col, text, wait);
}

}  // namespace lb::ui
