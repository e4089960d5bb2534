// The read-only text viewer: its movement keys over a text of numbered lines,
// keys that change nothing, the two ways out and hot keys inside it.
#include "runtime/form/memo_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "tests/support/runtime_rig.h"

namespace lb::form {
namespace {

namespace k = keys;

// Lines "L01" ... "Lnn", the first one "L01 dois tres".
std::string numbered(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    out += "L" + std::to_string(100 + i).substr(1);
    if (i == 1) out += " dois tres";
    out += "\r\n";
  }
  return out;
}

TEST(MemoViewer, MovementKeys) {
  const std::string text = numbered(40);  // 41 rows: the last one empty
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string top_row;  // the text of the window's first row
    int cursor_row, cursor_col;
  };
  const Case cases[] = {
      {"start", {}, "L01 dois tres", 0, 0},
      {"Up at the start does nothing", {k::kUp}, "L01 dois tres", 0, 0},
      {"Down scrolls the window, the cursor stays on its line", {k::kDown}, "L02", 0, 0},
      {"Down twice then Up", {k::kDown, k::kDown, k::kUp}, "L02", 1, 0},
      {"PgDn", {k::kPgDn}, "L17", 0, 0},
      {"PgDn twice stops at the last window", {k::kPgDn, k::kPgDn, k::kPgDn}, "L26", 15, 0},
      {"Down at the end does nothing", {k::kCtrlPgDn, k::kDown}, "L26", 15, 0},
      {"PgUp back, as the list core moves", {k::kPgDn, k::kPgDn, k::kPgUp}, "L10", 7, 0},
      {"PgUp at the start moves the cursor up", {k::kDown, k::kDown, k::kUp, k::kUp, k::kPgUp}, "L01 dois tres", 0, 0},
      {"Ctrl+PgDn: the last row at the bottom", {k::kCtrlPgDn}, "L26", 15, 0},
      {"Ctrl+PgUp: back to the start", {k::kCtrlPgDn, k::kCtrlPgUp}, "L01 dois tres", 0, 0},
      {"End and Home", {k::kEnd}, "L01 dois tres", 0, 13},
      {"End then Home", {k::kEnd, k::kHome}, "L01 dois tres", 0, 0},
      {"Right and Left", {k::kRight, k::kRight, k::kLeft}, "L01 dois tres", 0, 1},
      {"Left stops at the first column", {k::kLeft}, "L01 dois tres", 0, 0},
      {"Ctrl+Right to the next word", {k::kCtrlRight, k::kCtrlRight}, "L01 dois tres", 0, 9},
      {"Ctrl+Left to the word before", {k::kEnd, k::kCtrlLeft}, "L01 dois tres", 0, 9},
      {"Ctrl+Home: the window's first row", {k::kCtrlPgDn, k::kCtrlHome}, "L26", 0, 0},
      {"typing and other keys change nothing",
       {'x', k::kEnter, k::kDel, k::kBackspace, k::kIns},
       "L01 dois tres",
       0,
       0},
  };
  for (const Case& c : cases) {
    MemoViewer viewer(text, 16, 77);
    for (int key : c.keys) viewer.move(key);
    const MemoRow& top = viewer.shown().front();
    EXPECT_EQ(text.substr(top.start, top.length), c.top_row) << c.what;
    EXPECT_EQ(viewer.cursor_row(), c.cursor_row) << c.what;
    EXPECT_EQ(viewer.cursor_col(), c.cursor_col) << c.what;
  }
}

// In UTF-8 the columns are characters: End goes after the last one, the
// words are found by character, and the row is drawn in code page 437 cells.
TEST(MemoViewer, Utf8RowsMoveAndDrawByCharacter) {
  const std::string text = "Ação rápida\r\nação";
  const struct {
    std::vector<int> keys;
    int cursor_col;
  } cases[] = {{{k::kEnd}, 11}, {{k::kCtrlRight}, 5}, {{k::kEnd, k::kCtrlLeft}, 5}, {{k::kCtrlPgDn}, 4}};
  for (const auto& c : cases) {
    MemoViewer viewer(text, 1, 77, {}, text::TextEncoding::Utf8);
    for (int key : c.keys) viewer.move(key);
    EXPECT_EQ(viewer.cursor_col(), c.cursor_col);
  }
  testing::RuntimeRig rig;
  rig.keys({k::kEsc});
  (void)memo_view(rig.rt, text, 5, 2, 20, 78, {}, {}, text::TextEncoding::Utf8);
  EXPECT_EQ(rig.cells(5, 2, 12), "Ação rápida ");
}

TEST(MemoViewer, ShortTextLeavesTheRestOfTheWindowBlank) {
  testing::RuntimeRig rig;
  rig.rt.console.set_color("W/B,W/N+");
  rig.keys({k::kPgDn, k::kEsc});
  EXPECT_EQ(memo_view(rig.rt, "um\r\ndois", 5, 2, 20, 78), k::kEsc);
  EXPECT_EQ(rig.cells(5, 2, 4), "um  ");
  EXPECT_EQ(rig.cells(6, 2, 5), "dois ");
  EXPECT_EQ(rig.cells(7, 2, 77), std::string(77, ' '));
  EXPECT_EQ(rig.cells(20, 2, 77), std::string(77, ' '));
  EXPECT_EQ(rig.rt.console.screen().at(20, 78).attr, 0x17);
  EXPECT_EQ(rig.cells(21, 2, 1), " ") << "nothing below the window";
}

// The cursor is hidden while the viewer waits (also after a hot key) and
// its visibility and place are as before when the viewer ends.
TEST(MemoViewer, EscAndCtrlWEndItWithTheCursorAsBefore) {
  for (int leave : {k::kEsc, k::kCtrlW}) {
    for (bool visible : {true, false}) {
      testing::RuntimeRig rig;
      console::Screen& screen = rig.rt.console.screen();
      screen.set_cursor_visible(visible);
      screen.set_cursor(23, 61);
      std::vector<bool> shown_while_waiting;
      rig.rt.keyboard.set_hot_key(k::kF1, [&](const k::HotKeyContext&) {
        shown_while_waiting.push_back(rig.terminal.shown().cursor_visible());
        screen.set_cursor_visible(true);  // an action that shows the cursor
      });
      rig.keys({'a', k::kDown, k::kRight, k::kF1, k::kF1, leave});
      EXPECT_EQ(memo_view(rig.rt, numbered(3), 5, 2, 20, 78), leave);
      EXPECT_EQ(rig.terminal.pending(), 0u);
      EXPECT_EQ(shown_while_waiting, (std::vector<bool>{false, false})) << "hidden while it waits";
      EXPECT_EQ(screen.cursor_visible(), visible);
      EXPECT_EQ(screen.cursor_row(), 23);
      EXPECT_EQ(screen.cursor_col(), 61);
    }
  }
}

TEST(MemoViewer, HotKeyRunsInsideAndTheWindowIsDrawnAgain) {
  testing::RuntimeRig rig;
  std::string seen;
  rig.rt.keyboard.set_hot_key(k::kF1, [&](const k::HotKeyContext& context) {
    seen = context.procedure;
    rig.rt.console.clear_screen();
  });
  rig.keys({k::kDown, k::kF1, k::kEsc});
  (void)memo_view(rig.rt, numbered(20), 5, 2, 20, 78, "AJUDA");
  EXPECT_EQ(seen, "AJUDA");
  EXPECT_EQ(rig.cells(5, 2, 3), "L02") << "drawn again where it was";
}

}  // namespace
}  // namespace lb::form
