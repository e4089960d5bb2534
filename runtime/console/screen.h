// The screen model: 25 rows of 80 cells, each a character (one Unicode code
// point) and an attribute byte (low four bits foreground, high four bits
// background). It is the truth of what the program shows; terminal back ends
// only render it. Code page 437 text enters it through one 256-entry table
// (text::cp437_char); UTF-8 text and code pages 850/860 through
// text::to_chars.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lb::console {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

// Four bytes: a code point needs 21 bits.
struct Cell {
  char32_t ch : 24 = U' ';
  char32_t attr : 8 = 0x07;
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 4);

class Screen {
 public:
  Screen();

  const Cell& at(int row, int col) const { return cells_[row * kCols + col]; }
  Cell& at(int row, int col) { return cells_[row * kCols + col]; }
  static bool inside(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

  // Writes the code page 437 bytes from (row, col) rightwards in `attr`,
  // clipped at the right edge and ignored off screen. Returns the column
  // after the text (which may lie beyond the last column).
  int put(int row, int col, std::string_view text, uint8_t attr);
  // The same with characters (text::to_chars, text::utf8_chars).
  int put(int row, int col, std::u32string_view chars, uint8_t attr);
  // Fills the rectangle (corners included, clipped to the screen) with blanks.
  void clear(int top, int left, int bottom, int right, uint8_t attr);
  // Draws a box on the rectangle's border cells with a frame string of eight
  // characters (top-left, top, top-right, right, bottom-right, bottom,
  // bottom-left, left); a ninth character fills the interior. A frame shorter
  // than eight characters repeats its last character. Nothing is drawn when
  // bottom < top or right < left.
  void box(int top, int left, int bottom, int right, std::string_view frame, uint8_t attr);

  // SAVESCREEN: two bytes per cell of the rectangle, row by row, the
  // character's code page 437 byte then the attribute. Cells off screen are
  // saved as blank on attribute 0x07. A character code page 437 has not got
  // is saved as its code page 437 cell (text::cell_of: the letter without
  // its accent, a look-alike or "?") and, so that restore() gives it back,
  // named again after the cells: the text then ends in a trailer of the
  // marker kSavedCharsMark, one entry of five bytes per such cell (the
  // cell's number in the rectangle, two bytes, then the code point, three
  // bytes, both least significant byte first), and the number of entries in
  // two bytes; each of these bytes is followed by a blank, so the trailer's
  // bytes stand at even offsets and a change of every second byte of the
  // text (the attributes, as the notice window's shadow makes it) leaves it
  // whole. A rectangle whose characters code page 437 all has is saved as
  // exactly two bytes per cell.
  std::string save(int top, int left, int bottom, int right) const;
  // RESTSCREEN: puts back what save() returned for the same rectangle; a
  // shorter text restores as many cells as it holds. A trailer that is
  // whole and consistent gives back the characters it names, each only
  // where the cell's byte is still the one save() wrote for it (a byte the
  // caller changed wins); anything else after the cells is ignored.
  void restore(int top, int left, int bottom, int right, std::string_view data);

  // Cursor position and shape.
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void set_cursor(int row, int col) {
    cursor_row_ = row;
    cursor_col_ = col;
  }
  bool cursor_visible() const { return cursor_visible_; }
  void set_cursor_visible(bool on) { cursor_visible_ = on; }

  // The 25 rows as UTF-8 text, one line each (no trailing newline on the last).
  std::string text() const;
  // One row as UTF-8 text.
  std::string row_text(int row) const;
  // `len` cells from (row, col) as UTF-8 text, clipped to the screen.
  std::string text_at(int row, int col, int len) const;
  // The 25 rows of attribute bytes as hex, two digits a cell.
  std::string attributes() const;
  std::string row_attributes(int row) const;

  bool operator==(const Screen&) const = default;

 private:
  std::array<Cell, kRows * kCols> cells_{};
  int cursor_row_ = 0, cursor_col_ = 0;
  bool cursor_visible_ = true;
};

// What separates the cells of a saved region from the characters that
// code page 437 has not got (see Screen::save).
inline constexpr std::string_view kSavedCharsMark{"\0U+", 3};

// Frame strings of the box routines, in code page 437.
inline constexpr std::string_view kFrameSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kFrameDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
// Nine shade characters: a box drawn with it fills border and interior with them.
inline constexpr std::string_view kFrameShade = "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0";

}  // namespace lb::console
