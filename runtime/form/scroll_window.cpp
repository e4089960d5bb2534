/*
 * Keeps a current line and a window of rows in step over a list of lines. list_movement() turns a
 * key into a movement and apply() carries it out. Moving the current line drags the window along
 * through follow_current(), while moving the window through set_top() drags the current line. Both
 * paths clamp to the list, so the current line stays visible and the window stops at the last full
 * screen.
 */
#include "runtime/form/scroll_window.h"

#include <algorithm>

#include "runtime/keys/key_codes.h"

namespace lb::form {

ScrollWindow::ScrollWindow(int rows, int lines) : rows_(std::max(rows, 1)), lines_(std::max(lines, 0)) {}

int ScrollWindow::bottom() const {
  if (lines_ == 0) return top_;
  return std::min(top_ + rows_, lines_) - 1;
}

int ScrollWindow::line_at_row(int row) const {
  if (row < 0 || row >= rows_) return -1;
  int line = top_ + row;
  return line < lines_ ? line : -1;
}

int ScrollWindow::max_top() const {
  return std::max(lines_ - rows_, 0);
}

// At least 1, or a window of one row would page by nothing.
int ScrollWindow::page() const {
  return std::max(rows_ - 1, 1);
}

int ScrollWindow::clamp_line(int line) const {
  // An empty list would give std::clamp an upper bound of -1, below its lower one, which is
  // undefined.
  if (lines_ == 0) return 0;
  return std::clamp(line, 0, lines_ - 1);
}

void ScrollWindow::follow_current() {
  if (current_ < top_) top_ = current_;
  if (current_ >= top_ + rows_) top_ = current_ - rows_ + 1;
  top_ = std::clamp(top_, 0, max_top());
}

void ScrollWindow::set_lines(int lines) {
  lines_ = std::max(lines, 0);
  // Clamped first, because follow_current() moves the window to wherever this points.
  current_ = clamp_line(current_);
  top_ = std::clamp(top_, 0, max_top());
  follow_current();
}

void ScrollWindow::go_to(int line) {
  current_ = clamp_line(line);
  follow_current();
}

void ScrollWindow::set_top(int top) {
  top_ = std::clamp(top, 0, max_top());
  if (lines_ == 0) return;
  current_ = std::clamp(current_, top_, bottom());
}

void ScrollWindow::show_current_at_top() {
  top_ = std::min(current_, max_top());
}

bool ScrollWindow::apply(ScrollMove move) {
  if (lines_ == 0) return false;
  const int was_top = top_, was_current = current_;
  switch (move) {
    case ScrollMove::LineUp:
      go_to(current_ - 1);
      break;
    case ScrollMove::LineDown:
      go_to(current_ + 1);
      break;
    case ScrollMove::PageUp:
      if (top_ == 0) {
        current_ = 0;
      } else {
        // Taken before top_ changes, since the row is measured from it.
        const int row = current_row();
        top_ = std::max(top_ - page(), 0);
        current_ = top_ + row;
      }
      break;
    case ScrollMove::PageDown:
      if (bottom() == lines_ - 1) {
        current_ = lines_ - 1;
      } else {
        const int row = current_row();
        // With 20 lines, 5 rows, top 12 and current 13, top becomes min(16, 15) = 15 and current
        // 16.
        top_ = std::min(top_ + page(), max_top());
        current_ = top_ + row;
      }
      break;
    case ScrollMove::First:
      current_ = 0;
      top_ = 0;
      break;
    case ScrollMove::Last:
      current_ = lines_ - 1;
      top_ = max_top();
      break;
    case ScrollMove::WindowFirst:
      current_ = top_;
      break;
    case ScrollMove::WindowLast:
      current_ = bottom();
      break;
    case ScrollMove::ScrollUp:
      set_top(top_ - 1);
      break;
    case ScrollMove::ScrollDown:
      set_top(top_ + 1);
      break;
  }
  return top_ != was_top || current_ != was_current;
}

std::optional<ScrollMove> list_movement(int key) {
  switch (key) {
    case keys::kUp:
      return ScrollMove::LineUp;
    case keys::kDown:
      return ScrollMove::LineDown;
    case keys::kPgUp:
      return ScrollMove::PageUp;
    case keys::kPgDn:
      return ScrollMove::PageDown;
    case keys::kHome:
    case keys::kCtrlPgUp:
      return ScrollMove::First;
    case keys::kEnd:
    case keys::kCtrlPgDn:
      return ScrollMove::Last;
    case keys::kCtrlHome:
      return ScrollMove::WindowFirst;
    case keys::kCtrlEnd:
      return ScrollMove::WindowLast;
    default:
      return std::nullopt;
  }
}

}  // namespace lb::form
