// The screen model: 25 rows of 80 cells, each a code page 437 byte and an
// attribute byte (low four bits foreground, high four bits background). It is
// the truth of what the program shows; terminal back ends only render it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lb::console {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  Screen();

  const Cell& at(int row, int col) const { return cells_[row * kCols + col]; }
  Cell& at(int row, int col) { return cells_[row * kCols + col]; }
  static bool inside(int row, int col) { return row >= 0 && row < kRows && col >= 0 && col < kCols; }

  // Writes the bytes from (row, col) rightwards in `attr`, clipped at the
  // right edge and ignored off screen. Returns the column after the text
  // (which may lie beyond the last column).
  int put(int row, int col, std::string_view text, uint8_t attr);
  // Fills the rectangle (corners included, clipped to the screen) with blanks.
  void clear(int top, int left, int bottom, int right, uint8_t attr);
  // Draws a box on the rectangle's border cells with a frame string of eight
  // characters (top-left, top, top-right, right, bottom-right, bottom,
  // bottom-left, left); a ninth character fills the interior. A frame shorter
  // than eight characters repeats its last character. Nothing is drawn when
  // bottom < top or right < left.
  void box(int top, int left, int bottom, int right, std::string_view frame, uint8_t attr);

  // SAVESCREEN: two bytes per cell of the rectangle, row by row, character
  // then attribute. Cells off screen are saved as blank on attribute 0x07.
  std::string save(int top, int left, int bottom, int right) const;
  // RESTSCREEN: puts back what save() returned for the same rectangle; a
  // shorter text restores as many cells as it holds.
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
  // The 25 rows of attribute bytes as hex, two digits a cell.
  std::string attributes() const;
  std::string row_attributes(int row) const;

  bool operator==(const Screen&) const = default;

 private:
  std::array<Cell, kRows * kCols> cells_{};
  int cursor_row_ = 0, cursor_col_ = 0;
  bool cursor_visible_ = true;
};

// Frame strings of the box routines, in code page 437.
inline constexpr std::string_view kFrameSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kFrameDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
// Nine shade characters: a box drawn with it fills border and interior with them.
inline constexpr std::string_view kFrameShade = "\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0\xB0";

}  // namespace lb::console
