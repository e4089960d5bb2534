// The light-bar menu: starting choice, keys, wrap, hot letters, hot keys and
// the message row.
#include "runtime/form/menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/console/headless_terminal.h"
#include "runtime/keys/key_codes.h"
#include "tests/support/runtime_rig.h"

namespace lb::form {
namespace {

namespace k = keys;

// Sets the colours, wrapping and a centred message row that the tests below count on. A test calls
// prompts() before each run(), since a menu empties the pending list, and its keys must include
// one that ends the menu: a wait with no key left throws.
struct MenuRig : testing::RuntimeRig {
  MenuRig() {
    rt.console.set_color("W/B,W/N+");
    rt.settings.wrap = true;
    rt.settings.message_row = 23;
    rt.settings.message_center = true;
  }
  // The prompts go one below the other from row 5, all at column 10.
  void prompts(std::vector<std::pair<const char*, const char*>> items) {
    double row = 5;
    for (auto& [p, m] : items) at_prompt(rt, row++, 10, p, m);
  }
  int run(std::vector<int> keys, const char* var = "CHOICE") {
    for (int key : keys) terminal.push(key);
    return menu_to(rt, var, "TESTE");
  }
  std::string row_text(int r, int c, int n) { return rt.console.screen().row_text(r).substr(c, n); }
};

TEST(LightBarMenu, StartingChoiceFromTheVariable) {
  struct Case {
    Value start;
    int want;
  };
  // The four prompts below bound the choice: 0 and -3 rise to 1, 7 falls to 4, and 2.7 loses its
  // fraction. The string "3" is not converted, so it counts as no number and gives 1.
  const std::vector<Case> cases = {
      {Number{0, 10, 0}, 1},
      {Number{-3, 10, 0}, 1},
      {Number{2, 10, 0}, 2},
      {Number{7, 10, 0}, 4},
      {Number{2.7, 10, 1}, 2},
      {std::string("3"), 1},
      {false, 1},
  };
  for (const Case& c : cases) {
    MenuRig m;
    m.rt.vars.declare_public("CHOICE", c.start);
    m.prompts({{"AAA", ""}, {"BBB", ""}, {"CCC", ""}, {"DDD", ""}});
    EXPECT_EQ(m.run({k::kEnter}), c.want);
    // The lower-case name finds the variable declared as "CHOICE".
    const Value* v = m.rt.vars.find("choice");
    ASSERT_TRUE(v && is_number(*v));
    EXPECT_EQ(std::get<Number>(*v).value, c.want);
  }
}

TEST(LightBarMenu, MissingVariableIsCreatedForTheMenuOnly) {
  MenuRig m;
  m.prompts({{"Sim", ""}, {"Nao", ""}});
  EXPECT_EQ(m.run({k::kRight, k::kEnter}, "CONFIRM"), 2);
  EXPECT_FALSE(m.rt.vars.exists("CONFIRM"));
  EXPECT_TRUE(m.rt.prompts.empty());
}

TEST(LightBarMenu, WrapOffStopsAtTheEnds) {
  MenuRig m;
  m.rt.settings.wrap = false;
  m.prompts({{"AAA", ""}, {"BBB", ""}});
  EXPECT_EQ(m.run({k::kUp, k::kEnter}), 1);
  // Announced again because the first run took the prompts. CHOICE was also released by that run,
  // so this one starts on prompt 1 again; with wrapping on, its two Downs would end there instead
  // of on 2.
  m.prompts({{"AAA", ""}, {"BBB", ""}});
  EXPECT_EQ(m.run({k::kDown, k::kDown, k::kEnter}), 2);
}

TEST(LightBarMenu, HotLettersIgnoreCaseAndLeadingBlanks) {
  struct Case {
    int key;
    int want;
  };
  // 'b' finds "  beta" at 2 before "Bravo" at 4. A wanted value of -1 marks a letter that no
  // prompt begins with: the menu keeps waiting, so an Esc is added to end it with 0.
  for (Case c : {Case{'b', 2}, Case{'C', 3}, Case{'x', -1}, Case{k::kEsc, 0}}) {
    MenuRig m;
    m.prompts({{"Alfa", ""}, {"  beta", ""}, {"Charlie", ""}, {"Bravo", ""}});
    std::vector<int> keys{c.key};
    if (c.want < 0) keys.push_back(k::kEsc);
    EXPECT_EQ(m.run(keys), c.want < 0 ? 0 : c.want) << c.key;
  }
}

TEST(LightBarMenu, HotKeyGetsContextAndItsChoiceIsReadBack) {
  MenuRig m;
  keys::HotKeyContext seen;
  m.rt.keyboard.set_hot_key(k::kF1, [&](const keys::HotKeyContext& ctx) {
    seen = ctx;
    // Down has moved the highlight to 2, and the action already sees it in the variable. The 9 it
    // stores comes back as 3, the last prompt, which Enter then returns.
    EXPECT_EQ(std::get<Number>(*m.rt.vars.find("CHOICE")).value, 2);
    m.rt.vars.assign("CHOICE", Number{9, 10, 0});  // brought back within the prompts
  });
  m.rt.vars.declare_public("CHOICE", Number{1, 10, 0});
  m.prompts({{"AAA", ""}, {"BBB", ""}, {"CCC", ""}});
  EXPECT_EQ(m.run({k::kDown, k::kF1, k::kEnter}), 3);
  EXPECT_EQ(seen.procedure, "TESTE");
  EXPECT_EQ(seen.variable, "CHOICE");
}

TEST(LightBarMenu, MessagesAreCentredAndThePreviousOneBlanked) {
  MenuRig m;
  // The '#' fill tells cells the menu blanked from cells it did not touch.
  m.rt.console.screen().put(23, 0, std::string(80, '#'), 0x17);
  m.prompts({{"AAA", "LONG MESSAGE TEXT"}, {"BBB", "SHORT"}, {"CCC", ""}});
  m.run({k::kDown, k::kDown, k::kEnter});
  std::string row = m.rt.console.screen().row_text(23);
  // "SHORT" at (79 - 5) / 2 = 37; the long one (31..47) was blanked first;
  // the prompt without a message left the row as it was.
  EXPECT_EQ(row.substr(0, 31), std::string(31, '#'));
  EXPECT_EQ(row.substr(31, 6), "      ");
  EXPECT_EQ(row.substr(37, 5), "SHORT");
  EXPECT_EQ(row.substr(42, 6), "      ");
  EXPECT_EQ(row.substr(48), std::string(32, '#'));
}

TEST(LightBarMenu, HighlightInEnhancedPairAndCursorHiddenWhileWaiting) {
  MenuRig m;
  m.prompts({{"AAA", ""}, {"BBB", ""}});
  m.terminal.push(k::kDown);
  // The script holds only Down, so the second wait throws out of menu_to and the terminal keeps
  // the picture of a waiting menu: prompt 1 back in the standard pair (0x17), prompt 2 in the
  // enhanced one (0x0F).
  EXPECT_THROW(menu_to(m.rt, "CHOICE", "TESTE"), console::ScriptExhausted);
  const console::Screen& s = m.terminal.shown();
  EXPECT_EQ(s.at(5, 10).attr, 0x17);
  EXPECT_EQ(s.at(6, 10).attr, 0x0F);
  EXPECT_FALSE(s.cursor_visible());
}

}  // namespace
}  // namespace lb::form
