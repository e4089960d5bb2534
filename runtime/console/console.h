// The console: the screen model, the current colour setting, and the terminal
// back end that shows them.
#pragma once

#include <string>
#include <string_view>

#include "runtime/console/color.h"
#include "runtime/console/screen.h"
#include "runtime/console/terminal.h"

namespace lb::console {

class Console {
 public:
  explicit Console(Terminal& terminal) : terminal_(terminal) {}

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Terminal& terminal() { return terminal_; }
  const Terminal& terminal() const { return terminal_; }

  // SETCOLOR(colors): applies the string and returns the previous one.
  std::string set_color(std::string_view colors);
  const std::string& color_string() const { return color_.text; }
  const ColorSetting& color() const { return color_; }
  uint8_t standard() const { return color_.standard(); }
  uint8_t enhanced() const { return color_.enhanced(); }

  // Writes at (row, col) in the standard pair and leaves the cursor after the text.
  void say(double row, double col, std::string_view text);
  // Writes at (row, col) in the given attribute and leaves the cursor after the text.
  void say(double row, double col, std::string_view text, uint8_t attr);
  // The same with characters.
  void say(double row, double col, std::u32string_view chars);
  void say(double row, double col, std::u32string_view chars, uint8_t attr);
  // The same with UTF-8 text: the program's own messages, written with their accents.
  void say_utf8(double row, double col, std::string_view utf8);
  void say_utf8(double row, double col, std::string_view utf8, uint8_t attr);
  // SCROLL(top, left, bottom, right) with no count: blanks in the standard pair.
  void clear(double top, double left, double bottom, double right);
  // Clears the whole screen and homes the cursor (CLS / CLEAR SCREEN).
  void clear_screen();
  // DISPBOX with a frame string (8 or 9 characters) in the standard pair.
  void box(double top, double left, double bottom, double right, std::string_view frame);
  // DISPBOX with frame number 1 (single line) or 2 (double line), border only.
  void box(double top, double left, double bottom, double right, int frame_number);
  // SETPOS
  void set_pos(double row, double col);
  // SAVESCREEN / RESTSCREEN with the corners truncated toward zero.
  std::string save_screen(double top, double left, double bottom, double right) const;
  void restore_screen(double top, double left, double bottom, double right, std::string_view data);

  // Shows the model on the terminal.
  void refresh() { terminal_.present(screen_); }

 private:
  Terminal& terminal_;
  Screen screen_;
  ColorSetting color_;
};

}  // namespace lb::console
