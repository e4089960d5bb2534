/*
 * Shows a text read-only in a screen window and turns key codes into scrolling and cursor moves.
 * memo_view() loops: it draws, waits for a key, offers it to the hot keys, leaves on Esc or Ctrl+W
 * and otherwise calls move(). Row keys go through memo_movement() to apply(), while column keys
 * are worked out on the cells of the cursor's row. top_, shown_ and more_below_ describe one
 * window position and must change together, which layout() does by wrapping again from top_.
 */
#include "runtime/form/memo_viewer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "runtime/core/coord.h"
#include "runtime/keys/key_codes.h"

namespace lb::form {
namespace {

bool is_blank(char32_t c) {
  return c == ' ' || c == '\t';
}

}  // namespace

// The limits keep what the rest relies on: MemoRows needs a width of at least 3, and a height of
// at least 1 lets layout() always find a row to show.
MemoViewer::MemoViewer(std::string_view text, int rows, int width, MemoFill fill, text::TextEncoding encoding)
    : rows_(memo_body(text), static_cast<size_t>(std::max(width, 3)), std::move(fill), encoding),
      height_(std::max(rows, 1)),
      width_(std::max(width, 3)) {
  layout();
}

void MemoViewer::layout() {
  shown_.clear();
  std::optional<size_t> at = top_;
  while (at && static_cast<int>(shown_.size()) < height_) {
    shown_.push_back(rows_.row_at(*at));
    at = rows_.next(shown_.back());
  }
  // After the loop `at` is the start of the first row below the window, or nothing when the text
  // ended inside it.
  more_below_ = at.has_value();
  cursor_row_ = std::clamp(cursor_row_, 0, static_cast<int>(shown_.size()) - 1);
}

int MemoViewer::scroll_down(int count) {
  int moved = 0;
  // Stops once the text's last row is in the window: with 41 rows, 16 shown and row 17 on top, a
  // request for 16 moves only 9, to row 26.
  for (; moved < count && more_below_; ++moved) {
    top_ = *rows_.next(shown_.front());
    // Only the new bottom row needs wrapping.
    shown_.erase(shown_.begin());
    shown_.push_back(rows_.row_at(*rows_.next(shown_.back())));
    more_below_ = rows_.next(shown_.back()).has_value();
  }
  return moved;
}

int MemoViewer::scroll_up(int count) {
  int moved = 0;
  for (; moved < count; ++moved) {
    std::optional<size_t> before = rows_.prev(top_);
    if (!before) break;
    top_ = *before;
  }
  // The window is wrapped again once, after all the steps back, not for each of them.
  if (moved > 0) layout();
  return moved;
}

void MemoViewer::apply(ScrollMove move) {
  const int last_row = static_cast<int>(shown_.size()) - 1;
  switch (move) {
    case ScrollMove::ScrollDown:
      // The text moved up one row, so the cursor goes up too and stays on its line; from row 0
      // that line has left the window and the cursor stays at the top.
      if (scroll_down(1) == 1) cursor_row_ = std::max(cursor_row_ - 1, 0);
      break;
    case ScrollMove::ScrollUp:
      if (scroll_up(1) == 1) cursor_row_ = std::min(cursor_row_ + 1, static_cast<int>(shown_.size()) - 1);
      break;
    case ScrollMove::PageDown: {
      int moved = scroll_down(height_);
      // The cursor takes the part of the page the window could not: if 9 of 16 rows were scrolled,
      // it goes down 7 more.
      cursor_row_ = std::min(cursor_row_ + height_ - moved, static_cast<int>(shown_.size()) - 1);
      break;
    }
    case ScrollMove::PageUp: {
      int moved = scroll_up(height_);
      cursor_row_ = std::max(cursor_row_ - (height_ - moved), 0);
      break;
    }
    case ScrollMove::First:
      top_ = 0;
      layout();
      cursor_row_ = 0;
      cursor_col_ = 0;
      break;
    case ScrollMove::Last: {
      top_ = rows_.last();
      int back = scroll_up(height_ - 1);
      // scroll_up() lays out only when it moved, so a lone row needs the call here. `back` counts
      // the rows above the last one, which makes it the cursor's row too.
      if (back == 0) layout();
      cursor_row_ = back;
      cursor_col_ = std::min(static_cast<int>(cursor_line().size()), width_ - 1);
      break;
    }
    case ScrollMove::WindowFirst:
      cursor_row_ = 0;
      cursor_col_ = 0;
      break;
    case ScrollMove::WindowLast:
      cursor_row_ = last_row;
      break;
    case ScrollMove::LineUp:
    case ScrollMove::LineDown:
      break;
  }
}

std::u32string MemoViewer::cursor_line() const {
  return memo_row_cells(rows_.text(), shown_[static_cast<size_t>(cursor_row_)], rows_.encoding());
}

bool MemoViewer::move(int key) {
  if (std::optional<ScrollMove> m = memo_movement(key)) {
    apply(*m);
    return true;
  }
  const std::u32string line = cursor_line();
  const int len = static_cast<int>(line.size());
  // The cursor may stand beyond the row's end, after Right or a move to a shorter row; columns
  // there count as blank.
  auto blank_at = [&](int i) { return i >= len || is_blank(line[static_cast<size_t>(i)]); };
  switch (key) {
    case keys::kLeft:
      cursor_col_ = std::max(cursor_col_ - 1, 0);
      return true;
    case keys::kRight:
      cursor_col_ = std::min(cursor_col_ + 1, width_ - 1);
      return true;
    case keys::kHome:
      cursor_col_ = 0;
      return true;
    case keys::kEnd:
      cursor_col_ = std::min(len, width_ - 1);
      return true;
    case keys::kCtrlRight: {
      // Skips the rest of the word, then the blanks: in "L01 dois tres" column 0 leads to 4, then
      // 9, then the row's end at 13.
      int i = cursor_col_;
      while (i < len && !blank_at(i)) ++i;
      while (i < len && blank_at(i)) ++i;
      cursor_col_ = std::min(i, width_ - 1);
      return true;
    }
    case keys::kCtrlLeft: {
      int i = std::min(cursor_col_, len);
      while (i > 0 && blank_at(i - 1)) --i;
      while (i > 0 && !blank_at(i - 1)) --i;
      cursor_col_ = i;
      return true;
    }
    default:
      return false;
  }
}

void MemoViewer::draw(console::Screen& screen, int top, int left, uint8_t attr) const {
  std::u32string line;
  for (int r = 0; r < height_; ++r) {
    line.assign(static_cast<size_t>(width_), U' ');
    if (r < static_cast<int>(shown_.size())) {
      const std::u32string cells = memo_row_cells(rows_.text(), shown_[static_cast<size_t>(r)], rows_.encoding());
      // Replaces as many blanks as there are cells, so the line stays `width_` long and covers
      // what was on the screen before.
      line.replace(0, cells.size(), cells);
    }
    screen.put(top + r, left, line, attr);
  }
  screen.set_cursor(top + cursor_row_, left + cursor_col_);
}

std::optional<ScrollMove> memo_movement(int key) {
  switch (key) {
    case keys::kUp:
      return ScrollMove::ScrollUp;
    case keys::kDown:
      return ScrollMove::ScrollDown;
    case keys::kPgUp:
      return ScrollMove::PageUp;
    case keys::kPgDn:
      return ScrollMove::PageDown;
    case keys::kCtrlPgUp:
      return ScrollMove::First;
    case keys::kCtrlPgDn:
      return ScrollMove::Last;
    case keys::kCtrlHome:
      return ScrollMove::WindowFirst;
    default:
      return std::nullopt;
  }
}

int memo_view(Runtime& rt, std::string_view text, double top, double left, double bottom, double right,
              std::string_view procedure, MemoFill fill, text::TextEncoding encoding) {
  const int t = coord(top), l = coord(left);
  // Both corners belong to the window: rows 5 to 20 and columns 2 to 78 give 16 by 77.
  MemoViewer viewer(text, coord(bottom) - t + 1, coord(right) - l + 1, std::move(fill), encoding);
  console::Screen& screen = rt.console.screen();
  // The cursor is hidden while the viewer waits; its visibility and place
  // come back when it ends, also when a key wait throws.
  struct CursorShape {
    console::Screen& screen;
    bool visible;
    int row, col;
    ~CursorShape() {
      screen.set_cursor(row, col);
      screen.set_cursor_visible(visible);
    }
  } shape{screen, screen.cursor_visible(), screen.cursor_row(), screen.cursor_col()};
  while (true) {
    viewer.draw(screen, t, l, rt.console.standard());
    // Repeated each round because a hot key's action may have shown the cursor.
    screen.set_cursor_visible(false);
    const int key = rt.keyboard.wait_key();
    // Hot keys come before the exits, so a key taken here neither ends the viewer nor moves it.
    if (rt.keyboard.run_hot_key(key, keys::HotKeyContext{std::string(procedure), 0, {}})) continue;
    if (key == keys::kEsc || key == keys::kCtrlW) return key;
    viewer.move(key);
  }
}

}  // namespace lb::form
