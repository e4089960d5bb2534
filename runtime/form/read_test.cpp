// The read through the headless terminal: scripted keys on the templates the
// system uses, asserting on the screen cells, the values written and LASTKEY.
#include "runtime/form/read.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/console/headless_terminal.h"
#include "runtime/keys/key_codes.h"
#include "runtime/runtime.h"
#include "runtime/text/format.h"
#include "tests/support/runtime_rig.h"

namespace lb::form {
namespace {

namespace k = keys;

// Key scripts are strings: every byte one key code (the keys used here all
// have codes below 256).
std::string K(int code) {
  // A code above 127, such as kSnap, does not fit a signed char and may turn negative here;
  // Rig::keys() casts each char back through unsigned char, so the terminal receives 200 again.
  return std::string(1, static_cast<char>(code));
}
// These strings share their names with the int codes in keys. Scripts are joined from the strings,
// while expected LASTKEY values need the k:: constants, so the prefix decides which of the two a
// test gets.
const std::string kEnter = K(k::kEnter), kEsc = K(k::kEsc), kBs = K(k::kBackspace), kDel = K(k::kDel),
                  kLeft = K(k::kLeft), kRight = K(k::kRight), kHome = K(k::kHome), kEnd = K(k::kEnd), kIns = K(k::kIns),
                  kUp = K(k::kUp), kDown = K(k::kDown), kPgDn = K(k::kPgDn), kCtrlW = K(k::kCtrlW), kF1 = K(k::kF1);
// It must fit in one script byte and must not be a key that a script means to type, because a
// bound key is taken before the field sees it.
constexpr int kSnap = 200;  // a key the tests bind to look at the screen mid-read

// Each case builds its own Rig, so keys, screen cells and hot keys do not carry over. The colours
// are set in the constructor because adding a field already draws it, and that drawing must use
// the pair the tests check.
struct Rig : testing::RuntimeRig {
  GetList gets;
  Rig() { rt.console.set_color("bg+/N+,W+/GR"); }  // the colours of price entry

  // Queues the whole script before the read starts. The read takes keys until one ends it, so a
  // script has to hold such a key.
  void keys(const std::string& script) {
    for (char c : script) terminal.push(static_cast<unsigned char>(c));
  }
  std::string text(int row, int col, int len) const { return rt.console.screen().text_at(row, col, len); }
  // Compares cell by cell and stops at the first different attribute; a length of 0 gives true.
  bool all_attr(int row, int col, int len, uint8_t attr) const {
    for (int i = 0; i < len; ++i)
      if (rt.console.screen().at(row, col + i).attr != attr) return false;
    return true;
  }
};

// The second pair of the Rig's colour string as a cell attribute: the high half, 6, is the
// background and the low half, F, the foreground.
constexpr uint8_t kEnhanced = 0x6F;  // W+/GR

// One field, one script: what the variable holds and the field shows after.
struct Case {
  std::string name;
  Value start;
  std::string keys;
  Value want;
  // Its length also decides how many cells from column 38 are compared, so blanks at the end
  // matter.
  std::string shown;
  // The code of the key as it was pressed: a field completed by typing ends with that character,
  // not with Enter.
  int lastkey;
  bool updated;
};

// Runs each case on a fresh field at row 3, column 38. A failed ASSERT returns from this function,
// so the remaining cases of the picture are skipped; a failed EXPECT lets them go on.
void run_cases(const char* picture, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(picture) + ": " + c.name);
    Rig rig;
    Value v = c.start;
    rig.gets.add(rig.rt, 3, 38, ref(v, "X"), picture);
    rig.keys(c.keys);
    // Declared outside the macro, which wraps its statement in a block of its own; the result is
    // needed further down.
    bool updated = false;
    // A read that waits for a key the script does not hold throws here.
    ASSERT_NO_THROW(updated = read_modal(rig.rt, rig.gets, "TESTE"));
    // The opposite check: a read that ended too early would leave keys in the queue.
    EXPECT_EQ(rig.terminal.pending(), 0u);
    // The type is asserted before std::get, which would throw on the other alternative. Only the
    // number's value is compared, so an expected N(30) with the default width of 10 matches a
    // field six wide.
    if (is_number(c.want)) {
      ASSERT_TRUE(is_number(v));
      EXPECT_DOUBLE_EQ(std::get<Number>(v).value, std::get<Number>(c.want).value);
    } else {
      ASSERT_TRUE(is_string(v));
      EXPECT_EQ(std::get<std::string>(v), std::get<std::string>(c.want));
    }
    EXPECT_EQ(rig.text(3, 38, static_cast<int>(c.shown.size())), c.shown);
    EXPECT_TRUE(rig.all_attr(3, 38, static_cast<int>(c.shown.size()), kEnhanced));
    EXPECT_EQ(rig.rt.keyboard.lastkey(), c.lastkey);
    EXPECT_EQ(updated, c.updated);
  }
}

Value S(const char* s) {
  return std::string(s);
}
// The defaults serve expected values, whose width is not compared by run_cases(). Starting values
// pass their own width where it belongs to the case.
Value N(double v, int width = 10, int decimals = 2) {
  return Number{v, width, decimals};
}

TEST(Read, ProposalNumberTemplate) {
  // Six characters for seven cells: with @R the slash is only shown, never stored, so A12305
  // appears as A123/05.
  const Value blank = S("      ");
  // On B55501, Right and Del remove the first 5 and leave B5501 and a blank. Ins, Right and 7 give
  // B75550, the final 1 falling out. In the last case Up writes the A and stays on the only field;
  // editing starts again at the first position, so 7 replaces the A.
  run_cases("@R X999/99",
            {
                {"six characters complete the field", blank, "A12305", S("A12305"), "A123/05", '5', true},
                {"a lower-case letter stays", blank, "a12" + kEnter, S("a12   "), "a12 /  ", 13, true},
                {"the slash typed where it was passed over", blank, "A123/05", S("A12305"), "A123/05", '5', true},
                {"Enter on the untouched field", blank, kEnter, blank, "    /  ", 13, false},
                {"a letter in a digit position is refused", blank, "A1x2" + kEnter, S("A12   "), "A12 /  ", 13, true},
                {"Esc writes nothing", blank, "A12" + kEsc, blank, "    /  ", 27, false},
                {"Esc keeps the previous number", S("B55501"), "Z9" + kEsc, S("B55501"), "B555/01", 27, false},
                {"Backspace deletes left of the cursor", blank, "A123" + kBs + "9" + kEnter, S("A129  "), "A129/  ", 13,
                 true},
                {"typing overwrites", S("B55501"), "X" + kEnter, S("X55501"), "X555/01", 13, true},
                {"Del pulls the rest left across the slash", S("B55501"), kRight + kDel + kEnter, S("B5501 "),
                 "B550/1 ", 13, true},
                {"Ins inserts and pushes the last character out", S("B55501"), kIns + kRight + "7" + kEnter,
                 S("B75550"), "B755/50", 13, true},
                {"End goes past the last character typed", S("A1    "), kEnd + "2" + kEnter, S("A12   "), "A12 /  ", 13,
                 true},
                {"Left and Home move back", S("A12305"), kEnd + kLeft + "9" + kHome + "C" + kEnter, S("C12395"),
                 "C123/95", 13, true},
                {"PgDn ends the read and writes", blank, "Q1" + kPgDn, S("Q1    "), "Q1  /  ", k::kPgDn, true},
                {"Ctrl+W ends the read and writes", blank, "Q1" + kCtrlW, S("Q1    "), "Q1  /  ", k::kCtrlW, true},
                {"Up and Down stay on the only field", blank, "A" + kUp + kDown + "7" + kEnter, S("7     "), "7   /  ",
                 13, true},
            });
}

// With one position, each admitted character completes the field. LASTKEY stays the typed 'n'
// although N is stored. Typing s over S still counts as an update: the edit matters, not whether
// the value differs. Del does not complete the field, so that case needs Enter.
TEST(Read, OneCharacterAnswer) {
  run_cases("!", {
                     {"a letter is upper-cased and completes", S("S"), "n", S("N"), "N", 'n', true},
                     {"s", S("S"), "s", S("S"), "S", 's', true},
                     {"a digit", S("S"), "5", S("5"), "5", '5', true},
                     {"a blank", S("S"), " ", S(" "), " ", ' ', true},
                     {"Enter keeps the answer", S("S"), kEnter, S("S"), "S", 13, false},
                     {"Esc keeps the answer", S("S"), kEsc, S("S"), "S", 27, false},
                     {"Del blanks it; Enter writes the blank", S("S"), kDel + kEnter, S(" "), " ", 13, true},
                 });
}

TEST(Read, CompositionTemplate) {
  // Thirteen characters, as many as the cells: without @R the punctuation is part of the stored
  // value once the field is edited. An untouched field keeps its blanks even though the points are
  // shown.
  const Value blank = S("             ");
  // After 15 the cursor has passed the first point, so a typed point is absorbed; a second one
  // fills the next position, giving 15..4. Only the matching character is absorbed, and only right
  // after typing: a minus there, or a point after Right or Backspace, is stored as a character. In
  // 0100 with two Backspaces, both zeros after the point go and 01 stays.
  run_cases(
      "##.###.####-#",
      {
          {"untouched shows the punctuation, keeps the blanks", blank, kEnter, blank, "  .   .    - ", 13, false},
          {"ten positions complete the code", blank, "0100100010", S("01.001.0001-0"), "01.001.0001-0", '0', true},
          {"a category only", blank, "01" + kEnter, S("01.   .    - "), "01.   .    - ", 13, true},
          {"letters are refused", blank, "0a1" + kEnter, S("01.   .    - "), "01.   .    - ", 13, true},
          {"blank, point, plus and minus are admitted", blank, "1.+- " + kEnter, S("1..+- .    - "), "1..+- .    - ",
           13, true},
          {"Backspace passes back over the point", blank, "0100" + kBs + kBs + kEnter, S("01.   .    - "),
           "01.   .    - ", 13, true},
          {"Esc keeps the previous code", S("02.002.0002-2"), "77" + kEsc, S("02.002.0002-2"), "02.002.0002-2", 27,
           false},
          // A code typed as it is printed: the "." or "-" the cursor has just
          // passed over is taken as that character.
          {"typed with its punctuation, stored as typed; the last digit completes", blank, "15.478.2998-3",
           S("15.478.2998-3"), "15.478.2998-3", '3', true},
          {"some punctuation typed, some not", blank, "15478.2998-3", S("15.478.2998-3"), "15.478.2998-3", '3', true},
          {"a second point goes into the next position", blank, "15..4" + kEnter, S("15..4 .    - "), "15..4 .    - ",
           13, true},
          {"a minus where a point was passed fills the position", blank, "15-" + kEnter, S("15.-  .    - "),
           "15.-  .    - ", 13, true},
          {"a point after Right passed the literal fills the position", blank, kRight + kRight + "." + kEnter,
           S("  ..  .    - "), "  ..  .    - ", 13, true},
          {"a point after Backspace fills the position", blank, "154" + kBs + "." + kEnter, S("15..  .    - "),
           "15..  .    - ", 13, true},
          {"Esc after the punctuation keeps the previous code", S("02.002.0002-2"), "15." + kEsc, S("02.002.0002-2"),
           "02.002.0002-2", 27, false},
      });
}

TEST(Read, RateTemplate) {
  // Six wide with two decimals, exactly the cells of the picture. @E shows the decimal separator
  // as a comma.
  const Value rate = N(25, 6, 2);
  // Typing first starts from an empty field, so 30 replaces 25,00. Moving first keeps the digits:
  // Right and Del remove the 2 and leave 5,00. In 12345 the three integer places take 123 and the
  // decimals 45, which makes 123.45. The value 1234.5 needs four integer places, so asterisks are
  // shown, yet Enter leaves it intact because nothing was edited.
  run_cases(
      "@E ###.##",
      {
          {"Enter keeps the rate", rate, kEnter, rate, " 25,00", 13, false},
          {"the first digit clears the field", rate, "30" + kEnter, N(30), " 30,00", 13, true},
          {"a comma moves to the decimals; the last place completes", rate, "25,01", N(25.01), " 25,01", '1', true},
          {"a point does the same", rate, "25.5" + kEnter, N(25.5), " 25,50", 13, true},
          {"a minus makes it negative", rate, "-5" + kEnter, N(-5), " -5,00", 13, true},
          {"a letter is refused", rate, "1a2" + kEnter, N(12), " 12,00", 13, true},
          {"integer places fill, then decimals", rate, "12345", N(123.45), "123,45", '5', true},
          {"Esc keeps the rate", rate, "9" + kEsc, rate, " 25,00", 27, false},
          {"Backspace removes the last digit typed", rate, "123" + kBs + kEnter, N(12), " 12,00", 13, true},
          {"moving first edits in place instead of clearing", rate, kRight + kDel + kEnter, N(5), "  5,00", 13, true},
          {"End then a digit", rate, kEnd + "7", N(25.07), " 25,07", '7', true},
          {"a value too wide shows asterisks, Enter keeps it", N(1234.5, 7, 2), kEnter, N(1234.5), "***,**", 13, false},
          {"typing into asterisks clears them", N(1234.5, 7, 2), "1" + kEnter, N(1), "  1,00", 13, true},
      });
}

TEST(Read, PriceTemplate) {
  const Value price = N(1234.5, 14, 2);
  // The picture has ten integer places and two decimals, so twelve nines complete it without
  // Enter. The thousands separators appear by themselves and are not typed.
  run_cases("@E #,###,###,###.##",
            {
                {"shown with thousands points", price, kEnter, price, "        1.234,50", 13, false},
                {"integer price", price, "1234567" + kEnter, N(1234567), "    1.234.567,00", 13, true},
                {"price with cents", price, "1234567,8" + kEnter, N(1234567.8), "    1.234.567,80", 13, true},
                {"every place typed completes", price, "999999999999", N(9999999999.99), "9.999.999.999,99", '9', true},
                {"zero", price, "0" + kEnter, N(0), "            0,00", 13, true},
            });
}

TEST(Read, DisplayOnlyFieldsAreShownAndDiscarded) {
  struct Case {
    double amount;
    std::string shown;
  };
  // The picture covers 26 cells and numbers are right-aligned: 22 blanks and 0,00, 18 blanks and
  // 1.234,50, or 12 blanks and the 14 characters of the negative amount.
  const std::vector<Case> cases = {
      {0, std::string(22, ' ') + "0,00"},
      {1234.5, std::string(18, ' ') + "1.234,50"},
      {-98765432.1, std::string(12, ' ') + "-98.765.432,10"},
  };
  for (const Case& c : cases) {
    Rig rig;
    Value v = N(c.amount, 18, 2);
    rig.gets.add(rig.rt, 14, 33, ref(v), "@E ###,###,###,###,###,###.##");
    EXPECT_EQ(rig.text(14, 33, 26), c.shown);
    EXPECT_TRUE(rig.all_attr(14, 33, 26, kEnhanced));
    // Dropping the fields leaves the screen alone, which the text check after the read confirms.
    // No key is queued, so a read that waited for one would throw.
    rig.gets.kill();
    EXPECT_TRUE(rig.gets.empty());
    EXPECT_FALSE(read_modal(rig.rt, rig.gets, "CONSUL1"));  // nothing left to read, no key taken
    EXPECT_EQ(rig.text(14, 33, 26), c.shown);
  }
}

TEST(Read, HotKeyRunsInsideTheReadAndTheFieldIsRedrawn) {
  Rig rig;
  std::string prop = "      ";
  // Holds copies, because the context handed to an action is a temporary built for that one key
  // press.
  std::vector<keys::HotKeyContext> seen;
  std::string during;
  int cursor_col = -1;
  bool cursor_on = false;
  // The twenty marks cover columns 30 to 49 and so the whole field at 38 to 44. Only a redraw by
  // the read can bring it back.
  rig.rt.keyboard.set_hot_key(k::kF1, [&](const keys::HotKeyContext& ctx) {
    seen.push_back(ctx);
    rig.rt.console.screen().put(3, 30, std::string(20, '#'), 0x07);  // the help draws over everything
  });
  // Runs on the key after F1. By then edit_field() has gone round its loop and drawn the field
  // again, so this sees the repaired screen.
  rig.rt.keyboard.set_hot_key(kSnap, [&](const keys::HotKeyContext&) {
    during = rig.text(3, 38, 7);
    cursor_col = rig.rt.console.screen().cursor_col();
    cursor_on = rig.rt.console.screen().cursor_visible();
  });
  // Hidden beforehand so that the final check tells a restored cursor from one the read left
  // visible.
  rig.rt.console.screen().set_cursor_visible(false);
  rig.gets.add(rig.rt, 3, 38, ref(prop, "prop"), "@R X999/99");
  rig.keys("A12" + kF1 + K(kSnap) + "305");
  read_modal(rig.rt, rig.gets, "ANEXOD", 42);

  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].procedure, "ANEXOD");
  EXPECT_EQ(seen[0].line, 42);
  EXPECT_EQ(seen[0].variable, "PROP");
  EXPECT_EQ(during, "A12 /  ");  // the read drew its field again, edits kept
  // Three characters are typed, so the cursor stands on the fourth position, just before the
  // slash.
  EXPECT_EQ(cursor_col, 38 + 3);
  EXPECT_TRUE(cursor_on);
  EXPECT_EQ(prop, "A12305");
  EXPECT_EQ(rig.rt.keyboard.lastkey(), '5');
  EXPECT_FALSE(rig.rt.console.screen().cursor_visible());  // as before the read
}

TEST(Read, CursorFollowsTheEditPositionOverLiterals) {
  Rig rig;
  std::string code(13, ' ');
  std::vector<int> cols;
  rig.rt.keyboard.set_hot_key(
      kSnap, [&](const keys::HotKeyContext&) { cols.push_back(rig.rt.console.screen().cursor_col()); });
  rig.gets.add(rig.rt, 7, 41, ref(code), "##.###.####-#");
  std::string snap = K(kSnap);
  // The nine digits stop one short of the ten positions; a tenth would complete the field before
  // Esc could discard the edits.
  rig.keys(snap + "01" + snap + "001" + snap + "0001" + snap + kEsc);
  read_modal(rig.rt, rig.gets, "ANEXOD");
  // The cursor skips a literal as soon as the group before it is full: two digits and a point give
  // offset 3, three more and a point 7, four more and the dash 12.
  EXPECT_EQ(cols, (std::vector<int>{41, 41 + 3, 41 + 7, 41 + 12}));
  EXPECT_EQ(code, std::string(13, ' '));
}

// A key the caller names ends the read before the field sees it: nothing
// written, LASTKEY that key; other keys edit as usual.
TEST(Read, ExitKeyEndsTheReadWithoutWriting) {
  Rig rig;
  std::string code(13, ' ');
  rig.gets.add(rig.rt, 7, 41, ref(code), "##.###.####-#");
  rig.keys("01f9");
  // The predicate is asked after the hot keys and before the field's own keys, so 0 and 1 are
  // typed as usual and f ends the read.
  ReadOptions options{"ANEXOD", 0, false, [](int key) { return key == 'f' || key == 'F'; }};
  // False although 01 was typed: an exit key leaves as Esc does, which skips write_back().
  EXPECT_FALSE(read_modal(rig.rt, rig.gets, options));
  EXPECT_EQ(code, std::string(13, ' '));
  EXPECT_EQ(rig.rt.keyboard.lastkey(), 'f');
  EXPECT_EQ(rig.terminal.pending(), 1u) << "the key after it is left";
}

TEST(Read, SeveralFields) {
  struct Case {
    std::string name;
    std::string keys;
    bool arrows_exit;
    std::string a, b;
    int lastkey;
  };
  // In the second case the third digit completes the first field, so the 4 lands in the next one.
  // After Up, editing starts again at the first position, so 9 replaces the 1; two Enters follow,
  // one to leave each field. Down on the last field likewise writes 6 and starts over, and 7
  // replaces it.
  const std::vector<Case> cases = {
      {"Enter moves on and ends on the last", "1" + kEnter + "2" + kEnter, false, "1  ", "2  ", 13},
      {"a completed field moves on", "123" + K('4') + kEnter, false, "123", "4  ", 13},
      {"Up goes back, the first value already written", "1" + kEnter + kUp + "9" + kEnter + kEnter, false, "9  ", "   ",
       13},
      {"Up on the first field stays", kUp + "5" + kEnter + kEnter, false, "5  ", "   ", 13},
      {"Down on the last field stays", kDown + "6" + kDown + "7" + kEnter, false, "   ", "7  ", 13},
      {"with READEXIT, Down on the last ends", kDown + "6" + kDown, true, "   ", "6  ", k::kDown},
      {"with READEXIT, Up on the first ends", "8" + kUp, true, "8  ", "   ", k::kUp},
      {"Esc keeps what earlier fields wrote", "1" + kEnter + "2" + kEsc, false, "1  ", "   ", 27},
      {"PgDn ends from the first field", "3" + kPgDn, false, "3  ", "   ", k::kPgDn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::string a = "   ", b = "   ";
    rig.gets.add(rig.rt, 5, 10, ref(a), "999");
    rig.gets.add(rig.rt, 6, 10, ref(b), "999");
    rig.keys(c.keys);
    ASSERT_NO_THROW(read_modal(rig.rt, rig.gets, ReadOptions{"TESTE", 0, c.arrows_exit, {}}));
    EXPECT_EQ(rig.terminal.pending(), 0u);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(rig.rt.keyboard.lastkey(), c.lastkey);
  }
}

TEST(Read, NamedVariable) {
  Rig rig;
  rig.rt.vars.declare_public("VR_TENTAR", std::string("S"));
  // The name is given in lower case although the variable was declared in capitals; the reference
  // must still reach the same variable.
  rig.gets.add(rig.rt, 23, 47, var(rig.rt, "vr_tentar"), "!");
  EXPECT_EQ(rig.text(23, 47, 1), "S");
  rig.keys("n");
  EXPECT_TRUE(read_modal(rig.rt, rig.gets, "ABRE"));
  // Looked up again after the read, so the check is on what the variable store holds. The ASSERT
  // tests for null before anything is dereferenced.
  const Value* v = rig.rt.vars.find("VR_TENTAR");
  ASSERT_TRUE(v && is_string(*v));
  EXPECT_EQ(std::get<std::string>(*v), "N");
}

TEST(Read, ValueTooWideIsReportedNotCut) {
  struct Case {
    std::string name;
    Value start;
    const char* picture;
    // Limits of the place written to, passed to bounded(); they are narrower than what the picture
    // lets the user type.
    int width, decimals;
    std::string keys;
    ErrorAction answer;
  };
  // 999 becomes 999,00, six characters for a width of five. A12305 has six characters for a width
  // of four. Both starting values fit.
  const std::vector<Case> cases = {
      {"rate wider than its field", N(25, 5, 2), "@E ###.##", 5, 2, "999" + kEnter, ErrorAction::Default},
      {"number longer than the field", S("    "), "@R X999/99", 4, 0, "A12305", ErrorAction::Default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::vector<Error> errors;
    // Stands in for an alert that waits for Enter. The read must put its own ending key back
    // afterwards; only the second case, which ends with '5', can show the difference.
    rig.rt.error_handler = [&](const Error& e) {
      errors.push_back(e);
      // The alert reads keys of its own.
      rig.rt.keyboard.set_lastkey(k::kEnter);
      // Errors after the first always get Default, which ends the loop in write_back(); an endless
      // Retry would hang the test.
      return errors.size() == 1 ? c.answer : ErrorAction::Default;
    };
    Value v = c.start;
    rig.gets.add(rig.rt, 3, 38, bounded(ref(v), c.width, c.decimals), c.picture);
    // Taken before any key is typed, as the picture of the unchanged value to compare with after
    // the refusal.
    const std::string shown = rig.text(3, 38, 7);
    rig.keys(c.keys);
    EXPECT_FALSE(read_modal(rig.rt, rig.gets, "TESTE"));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].kind, ErrorKind::DataWidth);
    EXPECT_EQ(errors.size(), 1u);
    // The variable must still hold the same kind of value, which also makes the std::get calls
    // below valid.
    EXPECT_EQ(v.index(), c.start.index());
    if (is_number(v)) {
      EXPECT_EQ(std::get<Number>(v).value, std::get<Number>(c.start).value);
    } else {
      EXPECT_EQ(std::get<std::string>(v), std::get<std::string>(c.start));
    }
    EXPECT_EQ(rig.text(3, 38, 7), shown);  // the field shows the value it still holds
    EXPECT_EQ(rig.rt.keyboard.lastkey(), static_cast<unsigned char>(c.keys.back()));  // not the alert's key
  }
}

TEST(Read, RetryWritesAgain) {
  Rig rig;
  std::string s = "   ";
  int attempts = 0;
  // A reference whose setter fails once and then stores. The counter goes up before the test, so
  // attempt 1 reports an error and attempt 2 writes.
  ValueRef flaky{[&] { return Value{s}; },
                 [&](const Value& x) -> Status {
                   if (++attempts == 1) return Error{ErrorKind::Write, "REPLACE", "DA12305.DBF", "disk full"};
                   s = std::get<std::string>(x);
                   return Status{};
                 },
                 "S"};
  int asked = 0;
  rig.rt.error_handler = [&](const Error&) {
    ++asked;
    return ErrorAction::Retry;
  };
  rig.gets.add(rig.rt, 3, 38, flaky, "999");
  rig.keys("123");
  EXPECT_TRUE(read_modal(rig.rt, rig.gets, "TESTE"));
  EXPECT_EQ(asked, 1);
  // One refusal, one question, one repeat with the same edited value. The second write succeeds,
  // so the read returns true.
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(s, "123");
}

TEST(Read, ValueTooWideWithoutAHandlerQuits) {
  Rig rig;
  std::string s = "  ";
  rig.gets.add(rig.rt, 3, 38, bounded(ref(s), 2), "999");
  rig.keys("123");
  // With no handler the error ends the program by an exception that passes through read_modal(),
  // so the steps after its loop do not run. The refused write leaves both blanks in place.
  EXPECT_THROW(read_modal(rig.rt, rig.gets, "TESTE"), QuitProgram);
  EXPECT_EQ(s, "  ");
}

TEST(Read, FitsExactlyIsWritten) {
  Rig rig;
  Value v = N(0, 6, 2);
  rig.gets.add(rig.rt, 3, 38, bounded(ref(v), 6, 2), "@E ###.##");
  // The minus takes one of the six characters, so -99,99 fills the width of 6 exactly. The last 9
  // completes the field and no Enter is needed.
  rig.keys("-99,99");
  EXPECT_TRUE(read_modal(rig.rt, rig.gets, "TESTE"));
  EXPECT_DOUBLE_EQ(std::get<Number>(v).value, -99.99);
}

TEST(Read, NumberWrittenCarriesTheTemplateFormat) {
  struct Case {
    const char* picture;
    std::string keys;
    int width, decimals;
  };
  // The width counts digit places, the decimal separator and decimals, but not thousands
  // separators: the second picture has 10 + 1 + 2 = 13, although it covers 16 cells.
  const std::vector<Case> cases = {
      {"@E ###.##", "7" + kEnter, 6, 2},
      {"@E #,###,###,###.##", "7" + kEnter, 13, 2},
      {"9999", "7" + kEnter, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    Rig rig;
    // Starts with a width of 10 and no decimals, a pair no case expects, so a match shows that the
    // format came from the picture.
    Value v = Number{0, 10, 0};
    rig.gets.add(rig.rt, 3, 38, ref(v), c.picture);
    rig.keys(c.keys);
    read_modal(rig.rt, rig.gets, "TESTE");
    const Number& n = std::get<Number>(v);
    EXPECT_EQ(n.value, 7);
    EXPECT_EQ(n.width, c.width);
    EXPECT_EQ(n.decimals, c.decimals);
  }
}

TEST(Read, ScoreboardShowsInsertModeOnlyWhenOn) {
  for (bool scoreboard : {false, true}) {
    SCOPED_TRACE(scoreboard);
    Rig rig;
    rig.rt.settings.scoreboard = scoreboard;
    // Fills the eight cells of the insert mark. With the setting off they must survive; with it on
    // they end as blanks, since the read clears the mark and does not restore what was there.
    rig.rt.console.screen().put(0, 60, "abcdefgh", 0x07);
    std::string seen;
    rig.rt.keyboard.set_hot_key(kSnap, [&](const keys::HotKeyContext&) { seen = rig.text(0, 60, 8); });
    std::string s = "   ";
    rig.gets.add(rig.rt, 3, 38, ref(s), "XXX");
    rig.keys(kIns + K(kSnap) + kEnter);
    read_modal(rig.rt, rig.gets, "TESTE");
    EXPECT_EQ(seen, scoreboard ? "<insert>" : "abcdefgh");
    EXPECT_EQ(rig.text(0, 60, 8), scoreboard ? "        " : "abcdefgh");
  }
}

// Random key scripts over the system's templates: whatever is typed, the
// value keeps its width, fixed characters stay where the template puts
// them, and the cursor never leaves the field.
TEST(Read, RandomKeysKeepTheTemplate) {
  struct Case {
    const char* picture;
    Value start;
    // Zero for the numeric pictures, whose branch does not use it.
    size_t length;      // of the value written, for texts
    // Its length is also the field's width on screen. Thousands separators are marked '_' because
    // they appear only when the number is large enough.
    const char* fixed;  // the shown text's fixed characters ('_' where typed)
  };
  const std::vector<Case> cases = {
      {"@R X999/99", std::string(6, ' '), 6, "____/__"},
      {"##.###.####-#", std::string(13, ' '), 13, "__.___.____-_"},
      {"!", std::string("S"), 1, "_"},
      {"@E ###.##", Number{25, 6, 2}, 0, "___,__"},
      {"@E #,###,###,###.##", Number{0, 14, 2}, 0, "_____________,__"},
  };
  // Enter and Esc are left out, so within the random part only completing the field ends the read.
  // Up and Down stay on the single field but write it and start editing again, which tests
  // repeated writes.
  const std::string alphabet =
      "0123456789aZ .,-+/" + kLeft + kRight + kHome + kEnd + kBs + kDel + kIns + kUp + kDown + K(kSnap);
  // The fixed seed yields the same scripts on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    const int width = static_cast<int>(std::string_view(c.fixed).size());
    for (int round = 0; round < 300; ++round) {
      Rig rig;
      Value v = c.start;
      // Gathered over all snapshots and checked after the read, because the action runs while the
      // read is still going on.
      bool cursor_inside = true;
      rig.rt.keyboard.set_hot_key(kSnap, [&](const keys::HotKeyContext&) {
        int col = rig.rt.console.screen().cursor_col();
        cursor_inside = cursor_inside && col >= 38 && col < 38 + width;
      });
      rig.gets.add(rig.rt, 3, 38, ref(v), c.picture);
      std::string script;
      for (int i = 0; i < 12; ++i) script += alphabet[rng() % alphabet.size()];
      rig.keys(script);
      // The first Enter the read takes ends it, the field being the last one. A script that
      // completes the field earlier leaves keys behind, so the queue is not checked here.
      for (int i = 0; i < 20; ++i) rig.keys(kEnter);  // whatever is left ends the read
      ASSERT_NO_THROW(read_modal(rig.rt, rig.gets, "TESTE")) << script;
      EXPECT_TRUE(cursor_inside) << script;
      std::string shown = rig.text(3, 38, width);
      for (int i = 0; i < width; ++i)
        if (c.fixed[i] != '_') {
          EXPECT_EQ(shown[static_cast<size_t>(i)], c.fixed[i]) << script;
        }
      if (is_string(c.start)) {
        ASSERT_TRUE(is_string(v));
        EXPECT_EQ(std::get<std::string>(v).size(), c.length) << script;
      } else {
        ASSERT_TRUE(is_number(v));
        // Formatting the stored number afresh must give the very text on screen, so what is shown
        // and what was written agree.
        EXPECT_EQ(shown, text::transform(v, c.picture)) << script;
      }
    }
  }
}

}  // namespace
}  // namespace lb::form
