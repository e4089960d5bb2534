// A window of a fixed number of rows over a list of lines: which line is at
// the top, which line is current, and the movements of the pick list, each
// keeping the current line in view. The read-only text viewer takes the
// movement names and applies them to its own rows.
#pragma once

#include <optional>

namespace lb::form {

// The movements the scrolling widgets share. Each widget maps its own keys
// to them (list_movement() is the map of the pick list).
enum class ScrollMove {
  LineUp,       // current line one up, the window follows at its top edge
  LineDown,     // current line one down, the window follows at its bottom edge
  PageUp,       // current line and window a page up (each widget says how far)
  PageDown,     // current line and window a page down
  First,        // the first line, shown at the top
  Last,         // the last line, the window showing the last rows
  WindowFirst,  // the first line shown in the window
  WindowLast,   // the last line shown in the window
  ScrollUp,     // the window one line up, the current line kept inside it
  ScrollDown,   // the window one line down, the current line kept inside it
};

// Lines and rows count from 0. With no lines, current() and top() are 0 and
// every movement is a no-op.
class ScrollWindow {
 public:
  ScrollWindow(int rows, int lines);

  int rows() const { return rows_; }
  int lines() const { return lines_; }
  int top() const { return top_; }
  int current() const { return current_; }
  // The last line shown (top() when there are no lines).
  int bottom() const;
  // The line shown on window row `row`, or -1 when that row is below the last line.
  int line_at_row(int row) const;
  // The window row of the current line.
  int current_row() const { return current_ - top_; }

  // Changes the line count, keeping top and current within it.
  void set_lines(int lines);
  // Puts `line` (brought into range) current with the least scrolling that shows it.
  void go_to(int line);
  // Puts the window's top at `top` (brought into range: the window never
  // starts below the last full window) and keeps the current line inside it.
  void set_top(int top);
  // Moves the window so that the current line is shown on its first row,
  // unless that would leave rows empty below the last line: then the window
  // shows the last rows (all lines when there are fewer than rows).
  void show_current_at_top();

  // Applies a movement; false when it changed neither top nor current.
  // A page is one row less than the window, so one line of the old window
  // stays in view. PageDown on the last line does nothing; when the window
  // already shows the last line it makes that line current; otherwise the
  // window moves down a page, but no further than to show the last line on
  // its bottom row, and the current line keeps its row in the window.
  // PageUp is the same towards the first line.
  bool apply(ScrollMove move);

 private:
  int max_top() const;
  int page() const;
  int clamp_line(int line) const;
  void follow_current();

  int rows_;
  int lines_;
  int top_ = 0;
  int current_ = 0;
};

// The pick list's keys: Up/Down, PgUp/PgDn, Home/End and Ctrl+PgUp/Ctrl+PgDn
// (first, last), Ctrl+Home/Ctrl+End (first and last line shown).
std::optional<ScrollMove> list_movement(int key);

}  // namespace lb::form
