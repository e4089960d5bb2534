/*
 * Checks the alert from the outside: how the message is split, which number each key sequence
 * returns, what is on the screen while it waits, and what is left afterwards. Keys are queued on a
 * headless terminal before the alert starts, so run() never waits for a person. The terminal keeps
 * the screen as shown at the last key wait, which lets a test look at the box after the alert has
 * already removed it.
 */
#include "runtime/form/alert.h"

#include <gtest/gtest.h>

#include "runtime/console/headless_terminal.h"
#include "runtime/keys/key_codes.h"
#include "tests/support/runtime_rig.h"

namespace lb::form {
namespace {

using namespace lb::keys;

struct AlertRig : testing::RuntimeRig {};

// Takes a string rather than a character because the frame pieces are several bytes long in UTF-8.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Alert, MessageLines) {
  struct Case {
    const char* message;
    size_t width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", 60, {""}},
      {"one line", 60, {"one line"}},
      {"first;second", 60, {"first", "second"}},
      {"a;;b;", 60, {"a", "", "b", ""}},
      {"wrap at the last blank", 10, {"wrap at", "the last", "blank"}},
      {"unbrokenwordlonger than", 8, {"unbroken", "wordlong", "er than"}},
      {"exact  fit", 5, {"exact", "fit"}},
  };
  for (const Case& c : cases) EXPECT_EQ(alert_lines(c.message, c.width), c.lines) << c.message;
  // Forty "x;" make 41 parts, counting the empty one after the last ';', so the limit of 16 is
  // what decides.
  EXPECT_EQ(alert_lines(repeat("x;", 40)).size(), kAlertMaxLines);
}

// Three choices are used so that wrapping to the left and to the right end on different numbers. A
// letter takes its choice without Enter, so those rows queue a single key.
TEST(Alert, KeysChooseAndMove) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int chosen;
  };
  const Case cases[] = {
      {"Enter takes the first", {kEnter}, 1},
      {"Right moves", {kRight, kEnter}, 2},
      {"Right wraps", {kRight, kRight, kRight, kEnter}, 1},
      {"Left wraps", {kLeft, kEnter}, 3},
      {"Tab moves right", {kTab, kEnter}, 2},
      {"Shift+Tab moves left", {kShiftTab, kEnter}, 3},
      {"End then Home", {kEnd, kHome, kEnter}, 1},
      {"End", {kEnd, kEnter}, 3},
      {"first letter", {'r'}, 2},
      {"first letter upper case", {'D'}, 3},
      {"other keys ignored", {'x', ' ', kDown, kEnter}, 1},
      {"Esc takes none", {kRight, kEsc}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AlertRig rig;
    for (int k : c.keys) rig.terminal.push(k);
    EXPECT_EQ(alert(rig.rt, "Pergunta", {"Quit", "Retry", "Default"}), c.chosen);
    // Nothing may be left in the queue: a leftover key would mean the alert returned sooner than
    // the row expects.
    EXPECT_EQ(rig.terminal.pending(), 0u);
  }
}

// Two choices and two short lines make the choices the widest part, so the message lines have to
// be centred within 15 columns.
TEST(Alert, DrawsACentredBoxWithTheChoices) {
  AlertRig rig;
  rig.keys({kRight, kEnter});
  ASSERT_EQ(alert(rig.rt, "Arquivo;em uso", {"Quit", "Retry"}), 2);
  // The frame shown at the last key wait: Retry highlighted. Lines of 7 and 6
  // characters, choices " Quit " and " Retry " two apart: 15 inside, a box of
  // 19 columns and 6 rows at (9, 30).
  const console::Screen& shown = rig.terminal.shown();
  // 30 blanks, 19 columns of box and 31 blanks make the 80 columns of the screen; the odd column
  // falls to the right.
  const std::string left(30, ' '), right(31, ' ');
  EXPECT_EQ(shown.row_text(8), std::string(80, ' '));
  EXPECT_EQ(shown.row_text(9), left + "╔" + repeat("═", 17) + "╗" + right);
  EXPECT_EQ(shown.row_text(10), left + "║     Arquivo     ║" + right);
  EXPECT_EQ(shown.row_text(11), left + "║     em uso      ║" + right);
  EXPECT_EQ(shown.row_text(12), left + "║                 ║" + right);
  EXPECT_EQ(shown.row_text(13), left + "║  Quit    Retry  ║" + right);
  EXPECT_EQ(shown.row_text(14), left + "╚" + repeat("═", 17) + "╝" + right);
  // The 7 letters of "Arquivo" leave (15 - 7) / 2 = 4 blanks, so they start at 30 + 2 + 4 = 36.
  EXPECT_EQ(shown.at(10, 36).attr, 0x4F);  // W+/R
  EXPECT_EQ(shown.at(13, 32).attr, 0x4F);  // " Quit "
  // " Quit " covers columns 32 to 37 and the gap 38 to 39, so the highlight runs from 40 to 46 and
  // column 47 is back in the normal colour.
  EXPECT_EQ(shown.at(13, 40).attr, 0x1F);  // " Retry ", W+/B
  EXPECT_EQ(shown.at(13, 46).attr, 0x1F);
  EXPECT_EQ(shown.at(13, 47).attr, 0x4F);
  EXPECT_FALSE(shown.cursor_visible());
  EXPECT_EQ(alert_lines("x").size(), 1u);
}

// Runs the same alert twice, once ended by Enter and once by an exception from the key wait, since
// the clean-up must work on both ways out.
TEST(Alert, LeavesScreenCursorAndColourAsFound) {
  for (bool script_runs_out : {false, true}) {
    SCOPED_TRACE(script_runs_out ? "key wait throws" : "choice made");
    AlertRig rig;
    console::Screen& screen = rig.rt.console.screen();
    // Neighbouring rows get different letters and colours, so cells put back in the wrong row
    // would show up in the comparison.
    for (int r = 0; r < console::kRows; ++r)
      screen.put(r, 0, repeat(std::string(1, static_cast<char>('A' + r % 26)), 80), static_cast<uint8_t>(r * 9));
    screen.set_cursor(3, 7);
    rig.rt.console.set_color("GR+/B,W/N");
    // A hot key that changes the colour must not leave it changed either.
    rig.rt.keyboard.set_hot_key(kF1, [&](const HotKeyContext&) { rig.rt.console.set_color("N/W"); });
    // Copied once the cursor and colour are set up, so it holds the state the alert actually
    // finds.
    const console::Screen before = screen;
    const std::string color = rig.rt.console.color_string();

    rig.keys({kF1, kRight});
    // Without Enter the queued keys run out while the alert is still waiting, which raises
    // ScriptExhausted.
    if (!script_runs_out) rig.keys({kEnter});
    if (script_runs_out)
      EXPECT_THROW(alert(rig.rt, "Mensagem longa;segunda linha", {"Quit", "Retry"}), console::ScriptExhausted);
    else
      EXPECT_EQ(alert(rig.rt, "Mensagem longa;segunda linha", {"Quit", "Retry"}), 2);
    EXPECT_TRUE(screen == before);
    EXPECT_EQ(rig.rt.console.color_string(), color);
    // 0x1E is yellow on blue, the GR+/B set above, and not the N/W the hot key chose.
    EXPECT_EQ(rig.rt.console.standard(), 0x1E);
  }
}

// The action wipes the screen, so the box can only be there at the next key wait if run() draws it
// again after a hot key.
TEST(Alert, HotKeysActWhileItWaits) {
  AlertRig rig;
  int runs = 0;
  rig.rt.keyboard.set_hot_key(kF1, [&](const HotKeyContext& context) {
    ++runs;
    EXPECT_EQ(context.procedure, "ALERT");
    EXPECT_FALSE(rig.rt.console.screen().cursor_visible());
    rig.rt.console.clear_screen();  // e.g. a viewer drawn over the alert
  });
  rig.keys({kF1, kEnter});
  EXPECT_EQ(alert(rig.rt, "Texto", {"Ok"}), 1);
  EXPECT_EQ(runs, 1);
  // The box was drawn again before the next key was read.
  EXPECT_NE(rig.terminal.shown().text().find("Texto"), std::string::npos);
}

TEST(Alert, NoChoicesMeansOk) {
  AlertRig rig;
  // The lower-case letter matches "Ok" and ends the alert without Enter.
  rig.keys({'o'});
  EXPECT_EQ(alert(rig.rt, "Aviso", {}), 1);
  EXPECT_NE(rig.terminal.shown().text().find(" Ok "), std::string::npos);
}

}  // namespace
}  // namespace lb::form
