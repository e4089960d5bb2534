// MEMOEDIT with editing switched off: the read-only text viewer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/console/screen.h"
#include "runtime/form/memo_rows.h"
#include "runtime/form/scroll_window.h"
#include "runtime/runtime.h"

namespace lb::form {

// The viewer's keys and window over the text's rows, apart from the key wait.
// The window takes the movements of the pick list (ScrollMove), over rows
// that are wrapped only as far as the window reaches:
// - Up and Down scroll the window one row, keeping the cursor's row inside it;
// - PgUp and PgDn move window and cursor a window's height;
// - Ctrl+PgUp goes to the start of the text, Ctrl+PgDn to its last row
//   (shown at the window's bottom); Ctrl+Home to the window's first row;
// - Left and Right move the cursor one column, Home and End to the start and
//   the end of its row, Ctrl+Left and Ctrl+Right to the previous and the next
//   word start in the row.
class MemoViewer {
 public:
  // `text` must outlive the viewer; rows are `width` columns wide. `fill`
  // makes the bytes readable that the viewer looks at (MemoText::filler()).
  // The text's characters are in `encoding`; columns count characters.
  MemoViewer(std::string_view text, int rows, int width, MemoFill fill = {},
             text::TextEncoding encoding = text::TextEncoding::Cp437);

  // Applies a movement key; false for any other key, which changes nothing.
  bool move(int key);

  // Draws the window with its top-left corner at (top, left) in `attr`.
  void draw(console::Screen& screen, int top, int left, uint8_t attr) const;

  // The row start at the window's top, the cursor's window row and column.
  size_t top() const { return top_; }
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  // The rows shown, top first (fewer than the window's height at the text's end).
  const std::vector<MemoRow>& shown() const { return shown_; }

 private:
  void layout();
  void apply(ScrollMove move);
  int scroll_down(int count);
  int scroll_up(int count);
  // The cursor's row as screen cells.
  std::u32string cursor_line() const;

  MemoRows rows_;
  int height_, width_;
  size_t top_ = 0;
  std::vector<MemoRow> shown_;
  bool more_below_ = false;
  int cursor_row_ = 0, cursor_col_ = 0;
};

// The movements of the viewer's row keys.
std::optional<ScrollMove> memo_movement(int key);

// MEMOEDIT(text, top, left, bottom, right, .F.): shows `text` in the window
// (corners included) in the standard pair, the cursor hidden, and waits for
// keys until Esc or Ctrl+W (the code of Ctrl+End) ends it. The text's rows
// follow memo_rows.h: one final Ctrl+Z dropped, lines ending as the first line
// break does, tabs shown as blanks, lines wrapped to the window's width; the
// characters, in `encoding`, are shown as code page 437 cells.
// Typing changes nothing and keys that do not move are ignored. A hot key runs its action (handed `procedure`) and the
// viewer then draws its window again and goes on. The cursor's visibility
// and place are as before when it returns. Returns the key that ended it.
int memo_view(Runtime& rt, std::string_view text, double top, double left, double bottom, double right,
              std::string_view procedure = {}, MemoFill fill = {},
              text::TextEncoding encoding = text::TextEncoding::Cp437);

}  // namespace lb::form
