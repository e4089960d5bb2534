// The scrolling-list core: movements, the window kept around the current line,
// the ends, short and empty lists.
#include "runtime/form/scroll_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/keys/key_codes.h"

namespace lb::form {
namespace {

struct MoveCase {
  int lines, top, current;
  ScrollMove move;
  int want_top, want_current;
};

TEST(ScrollWindow, MovementsKeepTheCurrentLineInView) {
  using M = ScrollMove;
  // A window of 5 rows.
  const std::vector<MoveCase> cases = {
      {20, 0, 0, M::LineUp, 0, 0},          // stops at the first line
      {20, 0, 4, M::LineDown, 1, 5},        // the window follows at its bottom edge
      {20, 3, 3, M::LineUp, 2, 2},          // and at its top edge
      {20, 15, 19, M::LineDown, 15, 19},    // stops at the last line
      {20, 0, 2, M::PageDown, 4, 6},        // a page is a window less one row; the row is kept
      {20, 12, 13, M::PageDown, 15, 16},    // the window stops at the last full window
      {20, 15, 17, M::PageDown, 15, 19},    // the last line shown: it becomes current
      {20, 15, 19, M::PageDown, 15, 19},    // on the last line nothing happens
      {20, 10, 12, M::PageUp, 6, 8},        //
      {20, 2, 4, M::PageUp, 0, 2},          // the window stops at the first line
      {20, 0, 3, M::PageUp, 0, 0},          // the first line shown: it becomes current
      {20, 0, 0, M::PageUp, 0, 0},          // on the first line nothing happens
      {20, 7, 9, M::First, 0, 0},           //
      {20, 3, 4, M::Last, 15, 19},          //
      {20, 6, 9, M::WindowFirst, 6, 6},     //
      {20, 6, 7, M::WindowLast, 6, 10},     //
      {3, 0, 0, M::WindowLast, 0, 2},       // a short list: the last line shown is its last
      {3, 0, 1, M::PageDown, 0, 2},         //
      {3, 0, 0, M::Last, 0, 2},             //
      {20, 4, 4, M::ScrollDown, 5, 5},      // scrolling carries the current line along
      {20, 4, 6, M::ScrollDown, 5, 6},      // or leaves it where it stays in view
      {20, 15, 17, M::ScrollDown, 15, 17},  // not beyond the last full window
      {20, 4, 8, M::ScrollUp, 3, 7},        //
      {20, 0, 2, M::ScrollUp, 0, 2},        //
  };
  for (const MoveCase& c : cases) {
    ScrollWindow w(5, c.lines);
    w.go_to(c.current);
    w.set_top(c.top);
    ASSERT_EQ(w.top(), c.top);
    ASSERT_EQ(w.current(), c.current);
    w.apply(c.move);
    EXPECT_EQ(w.top(), c.want_top) << static_cast<int>(c.move) << " from " << c.top << "/" << c.current;
    EXPECT_EQ(w.current(), c.want_current) << static_cast<int>(c.move) << " from " << c.top << "/" << c.current;
    EXPECT_GE(w.current(), w.top());
    EXPECT_LE(w.current(), w.bottom());
  }
}

TEST(ScrollWindow, CurrentAtTopUnlessAmongTheLastRows) {
  struct Case {
    int lines, current, want_top;
  };
  for (const Case& c : std::vector<Case>{{30, 3, 3}, {30, 25, 25}, {30, 26, 25}, {30, 29, 25}, {4, 3, 0}}) {
    ScrollWindow w(5, c.lines);
    w.go_to(c.current);
    w.show_current_at_top();
    EXPECT_EQ(w.top(), c.want_top) << c.lines << "/" << c.current;
    EXPECT_EQ(w.current(), c.current);
  }
}

TEST(ScrollWindow, RowsBelowTheLastLineAndEmptyLists) {
  ScrollWindow w(5, 3);
  EXPECT_EQ(w.line_at_row(2), 2);
  EXPECT_EQ(w.line_at_row(3), -1);
  EXPECT_EQ(w.line_at_row(-1), -1);
  w.go_to(99);
  EXPECT_EQ(w.current(), 2);

  ScrollWindow empty(5, 0);
  for (ScrollMove m : {ScrollMove::LineDown, ScrollMove::Last, ScrollMove::PageDown, ScrollMove::WindowLast})
    EXPECT_FALSE(empty.apply(m));
  EXPECT_EQ(empty.current(), 0);
  EXPECT_EQ(empty.line_at_row(0), -1);

  // A window of one row still pages, by one line.
  ScrollWindow one(1, 3);
  EXPECT_TRUE(one.apply(ScrollMove::PageDown));
  EXPECT_EQ(one.current(), 1);
  EXPECT_EQ(one.top(), 1);

  // Shrinking the list brings top and current back into it.
  ScrollWindow s(5, 50);
  s.apply(ScrollMove::Last);
  s.set_lines(7);
  EXPECT_EQ(s.current(), 6);
  EXPECT_EQ(s.top(), 2);
}

TEST(ScrollWindow, PickListKeys) {
  EXPECT_EQ(list_movement(keys::kHome), ScrollMove::First);
  EXPECT_EQ(list_movement(keys::kCtrlPgUp), ScrollMove::First);
  EXPECT_EQ(list_movement(keys::kCtrlPgDn), ScrollMove::Last);
  EXPECT_EQ(list_movement(keys::kCtrlHome), ScrollMove::WindowFirst);
  EXPECT_EQ(list_movement(keys::kCtrlEnd), ScrollMove::WindowLast);
  EXPECT_FALSE(list_movement('a').has_value());
  EXPECT_FALSE(list_movement(keys::kLeft).has_value());
}

}  // namespace
}  // namespace lb::form
