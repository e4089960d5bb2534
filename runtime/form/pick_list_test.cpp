// The pick list: drawing, the starting window, keys, first-letter search,
// the ways out, the empty list and hot keys.
#include "runtime/form/pick_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "tests/support/runtime_rig.h"

namespace lb::form {
namespace {

namespace k = keys;

constexpr uint8_t kStd = 0x17;  // W/B
constexpr uint8_t kHi = 0x0F;   // W/N+

std::vector<std::string> numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("ITEM " + std::to_string(i));
  return out;
}

struct PickRig : testing::RuntimeRig {
  PickRig() { rt.console.set_color("W/B,W/N+"); }
  // A window of 5 rows and 8 columns at (2,2)-(6,9).
  int run(const std::vector<std::string>& texts, std::vector<int> script, double initial = 1) {
    for (int key : script) terminal.push(key);
    return achoice(rt, 2, 2, 6, 9, texts, initial, "TESTE");
  }
  // Which window row is highlighted (-1 when none).
  int highlighted_row(int rows = 5) const {
    int found = -1;
    for (int r = 0; r < rows; ++r)
      if (rt.console.screen().at(2 + r, 2).attr == kHi) found = r;
    return found;
  }
  // Binds F1 to note, while the list waits, the window's first text and
  // the highlighted row; push kF1 into a script to look there.
  struct Look {
    std::string top_text;
    int row;
  };
  std::vector<Look> looks;
  void look_on_f1(int rows = 5) {
    rt.keyboard.set_hot_key(k::kF1, [this, rows](const k::HotKeyContext&) {
      looks.push_back({cells(2, 2, 8), highlighted_row(rows)});
    });
  }
};

TEST(PickList, DrawsTextsCutAndPaddedWithBlankRowsBelow) {
  PickRig p;
  p.rt.console.screen().set_cursor_visible(true);
  bool hidden_while_open = false;
  std::vector<std::string> seen;
  p.rt.keyboard.set_hot_key(k::kF1, [&](const k::HotKeyContext& c) {
    hidden_while_open = !p.rt.console.screen().cursor_visible();
    EXPECT_EQ(c.procedure, "TESTE");
    for (int r = 2; r <= 6; ++r) seen.push_back(p.cells(r, 2, 8));
  });
  EXPECT_EQ(p.run({"A LONGER TEXT", "B", "C"}, {k::kDown, k::kF1, k::kEnter}), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"A LONGER", "B       ", "C       ", "        ", "        "}));
  EXPECT_TRUE(hidden_while_open);
  EXPECT_TRUE(p.rt.console.screen().cursor_visible());
  EXPECT_EQ(p.cells(2, 10, 1), " ");  // nothing beyond the window's right column
}

// The highlight is drawn only while the list waits: Enter draws the chosen
// entry again in the standard pair, and the list stays on the screen.
TEST(PickList, ChosenEntryLosesItsHighlightOnEnter) {
  PickRig p;
  p.look_on_f1();
  EXPECT_EQ(p.run(numbered(3), {k::kDown, k::kF1, k::kEnter}), 2);
  ASSERT_EQ(p.looks.size(), 1u);
  EXPECT_EQ(p.looks[0].row, 1) << "highlighted while it waits";
  EXPECT_EQ(p.cells(3, 2, 8), "ITEM 2  ");
  for (int r = 2; r <= 6; ++r)
    for (int c = 2; c <= 9; ++c) ASSERT_EQ(p.rt.console.screen().at(r, c).attr, kStd) << r << "," << c;

  // Esc leaves the list as it was drawn.
  PickRig esc;
  EXPECT_EQ(esc.run(numbered(3), {k::kDown, k::kEsc}), 0);
  EXPECT_EQ(esc.highlighted_row(), 1);
}

TEST(PickList, StartingWindow) {
  struct Case {
    int count;
    double initial;
    std::string top_text;
    int row;
  };
  const std::vector<Case> cases = {
      {20, 1, "ITEM 1", 0},   {20, 7, "ITEM 7", 0},   {20, 16, "ITEM 16", 0}, {20, 17, "ITEM 16", 1},
      {20, 20, "ITEM 16", 4}, {20, 99, "ITEM 16", 4}, {20, 0, "ITEM 1", 0},   {20, -4, "ITEM 1", 0},
      {3, 3, "ITEM 1", 2},    {20, 7.9, "ITEM 7", 0},
  };
  for (const Case& c : cases) {
    PickRig p;
    p.look_on_f1();
    const int want = c.initial < 1 ? 1 : (c.initial > c.count ? c.count : static_cast<int>(c.initial));
    EXPECT_EQ(p.run(numbered(c.count), {k::kF1, k::kEnter}, c.initial), want) << c.initial;
    ASSERT_EQ(p.looks.size(), 1u);
    EXPECT_EQ(p.looks[0].top_text.substr(0, c.top_text.size()), c.top_text) << c.initial;
    EXPECT_EQ(p.looks[0].row, c.row) << c.initial;
  }
}

TEST(PickList, MovementKeys) {
  struct Case {
    std::vector<int> keys;
    int want;
  };
  const std::vector<Case> cases = {
      {{k::kUp}, 1},
      {{k::kDown, k::kDown}, 3},
      {{k::kEnd, k::kDown}, 20},
      {{k::kPgDn}, 5},
      {{k::kPgDn, k::kPgDn, k::kPgDn, k::kPgDn, k::kPgDn}, 20},
      {{k::kEnd, k::kPgUp}, 16},
      {{k::kEnd, k::kHome}, 1},
      {{k::kCtrlPgDn}, 20},
      {{k::kEnd, k::kCtrlPgUp}, 1},
      {{k::kDown, k::kDown, k::kCtrlEnd}, 5},
      {{k::kPgDn, k::kDown, k::kCtrlHome}, 5},
      {{k::kF1, 'x'}, 1},  // unbound F1 and a letter no entry starts with do nothing
  };
  for (const Case& c : cases) {
    PickRig p;
    std::vector<int> script = c.keys;
    script.push_back(k::kEnter);
    EXPECT_EQ(p.run(numbered(20), script), c.want);
  }
}

// PgDn and PgUp move by a window less one row, keeping the highlight's row,
// and clamp at the ends: the steps measured on 55 entries in a 21-row window.
TEST(PickList, PagingKeepsOneRowOfOverlapAndClampsAtTheEnds) {
  struct Step {
    int key;
    int window_first, highlighted;  // entries, counted from 1
  };
  const std::vector<Step> steps = {
      {k::kPgDn, 21, 31},  // from entry 11 on row 11 of window 1-21
      {k::kPgDn, 35, 45},  // no further than the last entry on the bottom row
      {k::kPgDn, 35, 55},  // the last entry shown: it is highlighted
      {k::kPgDn, 35, 55},  // on the last entry nothing happens
      {k::kPgUp, 15, 35},  //
      {k::kPgUp, 1, 21},   // no further than the first entry
      {k::kPgUp, 1, 1},    // the first entry shown: it is highlighted
      {k::kPgUp, 1, 1},    // on the first entry nothing happens
  };
  std::vector<std::string> texts;
  for (int i = 1; i <= 55; ++i) texts.push_back("E" + std::to_string(100 + i).substr(1));
  PickRig p;
  p.look_on_f1(21);
  std::vector<int> script;
  for (int i = 0; i < 10; ++i) script.push_back(k::kDown);
  for (const Step& s : steps) {
    script.push_back(s.key);
    script.push_back(k::kF1);
  }
  script.push_back(k::kEnter);
  for (int key : script) p.terminal.push(key);
  // The window (2,2)-(22,9): 21 rows.
  EXPECT_EQ(achoice(p.rt, 2, 2, 22, 9, texts, 1, "TESTE"), 1);
  ASSERT_EQ(p.looks.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    EXPECT_EQ(p.looks[i].top_text.substr(0, 3), texts[static_cast<size_t>(s.window_first - 1)]) << "step " << i + 1;
    EXPECT_EQ(p.looks[i].row + s.window_first, s.highlighted) << "step " << i + 1;
  }
}

TEST(PickList, FirstLetterSearchWrapsAndIgnoresCase) {
  const std::vector<std::string> texts = {"alfa", "Beta", "bravo", "Charlie", "beira", "Delta", "Alvo"};
  struct Case {
    std::vector<int> keys;
    int want;
  };
  const std::vector<Case> cases = {
      {{'b'}, 2}, {{'B', 'b'}, 3}, {{'b', 'b', 'b'}, 5}, {{'b', 'b', 'b', 'B'}, 2},
      {{'a'}, 7}, {{'a', 'A'}, 1}, {{'d', 'c'}, 4},      {{'z'}, 1},
  };
  for (const Case& c : cases) {
    PickRig p;
    std::vector<int> script = c.keys;
    script.push_back(k::kEnter);
    EXPECT_EQ(p.run(texts, script), c.want);
  }
  // A hit outside the window is brought to its first row.
  PickRig p;
  std::vector<std::string> many = numbered(30);
  many[11] = "Zeta";
  EXPECT_EQ(p.run(many, {'z', k::kEnter}), 12);
  EXPECT_EQ(p.cells(2, 2, 4), "Zeta");
}

TEST(PickList, EscLeftRightReturnZeroAndAnEmptyListReturnsAtOnce) {
  for (int key : {k::kEsc, k::kLeft, k::kRight}) {
    PickRig p;
    EXPECT_EQ(p.run(numbered(4), {k::kDown, key}), 0);
    EXPECT_EQ(p.rt.keyboard.lastkey(), key);
  }
  PickRig p;
  EXPECT_EQ(p.run({}, {}), 0);  // the key script is empty: a wait would throw
}

// `shown` runs once, with the list on the terminal, before the first key.
TEST(PickList, ShownRunsOnceWhenTheListIsFirstOnScreen) {
  PickRig p;
  std::vector<std::string> seen;
  size_t pending_then = 0;
  auto shown = [&] {
    seen.push_back(p.terminal.shown().row_text(2).substr(2, 6));
    pending_then = p.terminal.pending();
  };
  for (int key : {k::kDown, k::kDown, k::kEnter}) p.terminal.push(key);
  EXPECT_EQ(achoice(p.rt, 2, 2, 6, 9, numbered(4), 1, "TESTE", shown), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"ITEM 1"}));
  EXPECT_EQ(pending_then, 3u);
}

TEST(PickList, HotKeyRunsWithTheListStayingOpen) {
  PickRig p;
  int runs = 0;
  p.rt.keyboard.set_hot_key(k::kF1, [&](const k::HotKeyContext&) {
    ++runs;
    p.rt.console.clear(0, 0, 24, 79);  // a viewer drawing over the list
  });
  EXPECT_EQ(p.run(numbered(8), {k::kDown, k::kF1, k::kDown, k::kEsc}), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(p.cells(4, 2, 6), "ITEM 3");
  EXPECT_EQ(p.highlighted_row(), 2);
}

// The caller's hooks: the highlighted position after every draw, and keys of
// its own that move the highlight (scrolling only when out of view), before
// the list's keys.
TEST(PickList, HooksFollowTheHighlightAndMoveIt) {
  PickRig p;
  std::vector<int> seen;
  PickListHooks hooks;
  hooks.highlighted = [&](int position) { seen.push_back(position); };
  hooks.key = [&](int key, int position) -> std::optional<int> {
    if (key == k::kF2) return 7;
    if (key == k::kF3) return position + 100;  // brought within the list
    if (key == 'I') return position;           // taken before the letter search
    return std::nullopt;
  };
  for (int key : {k::kDown, k::kF2, int{'I'}, k::kF3, k::kUp, k::kEnter}) p.terminal.push(key);
  EXPECT_EQ(achoice(p.rt, 2, 2, 6, 9, numbered(8), 1, "TESTE", {}, hooks), 7);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 7, 7, 8, 7}));
  EXPECT_EQ(p.cells(2, 2, 6), "ITEM 4") << "the window shows the last five entries";
}

}  // namespace
}  // namespace lb::form
