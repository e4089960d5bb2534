/*
 * Turns the runtime's numeric coordinates into cell positions with coord(), fills in the standard
 * attribute where the caller gives none, and passes the work to the screen model. The colour is
 * read at each call, so set_color() affects later output and leaves cells already drawn alone.
 * Nothing here reaches the terminal: the model changes at once and refresh() presents it.
 */
#include "runtime/console/console.h"

#include "runtime/core/coord.h"
#include "runtime/text/code_pages.h"

namespace lb::console {

namespace {

// Writes `text` (code page 437 bytes or characters) at (r, c) and leaves the
// cursor after it, on the last column at the most.
template <class Text>
void put_and_follow(Screen& screen, int r, int c, Text text, uint8_t attr) {
  // put() returns the unclipped column: four characters at column 78 give 82, so the cursor is
  // held at 79.
  const int end = screen.put(r, c, text, attr);
  screen.set_cursor(r, end > kCols - 1 ? kCols - 1 : end);
}

}  // namespace

std::string Console::set_color(std::string_view colors) {
  // Copied first, because the assignment below replaces color_.text along with the attributes.
  std::string old = color_.text;
  color_ = apply_color_string(color_, colors);
  return old;
}

void Console::say(double row, double col, std::string_view text) {
  say(row, col, text, standard());
}

void Console::say(double row, double col, std::string_view text, uint8_t attr) {
  put_and_follow(screen_, coord(row), coord(col), text, attr);
}

void Console::say(double row, double col, std::u32string_view chars) {
  say(row, col, chars, standard());
}

void Console::say(double row, double col, std::u32string_view chars, uint8_t attr) {
  put_and_follow(screen_, coord(row), coord(col), chars, attr);
}

void Console::say_utf8(double row, double col, std::string_view utf8) {
  // Decoded before writing, so columns count characters, not bytes: "Ação" is six bytes but moves
  // the cursor four columns.
  say(row, col, text::utf8_chars(utf8), standard());
}

void Console::say_utf8(double row, double col, std::string_view utf8, uint8_t attr) {
  say(row, col, text::utf8_chars(utf8), attr);
}

void Console::clear(double top, double left, double bottom, double right) {
  screen_.clear(coord(top), coord(left), coord(bottom), coord(right), standard());
}

void Console::clear_screen() {
  // The corners are inclusive, hence the last row and column.
  screen_.clear(0, 0, kRows - 1, kCols - 1, standard());
  screen_.set_cursor(0, 0);
}

void Console::box(double top, double left, double bottom, double right, std::string_view frame) {
  screen_.box(coord(top), coord(left), coord(bottom), coord(right), frame, standard());
}

void Console::box(double top, double left, double bottom, double right, int frame_number) {
  // Any number other than 2 draws the single frame.
  box(top, left, bottom, right, frame_number == 2 ? kFrameDouble : kFrameSingle);
}

void Console::set_pos(double row, double col) {
  screen_.set_cursor(coord(row), coord(col));
}

std::string Console::save_screen(double top, double left, double bottom, double right) const {
  return screen_.save(coord(top), coord(left), coord(bottom), coord(right));
}

void Console::restore_screen(double top, double left, double bottom, double right, std::string_view data) {
  screen_.restore(coord(top), coord(left), coord(bottom), coord(right), data);
}

}  // namespace lb::console
