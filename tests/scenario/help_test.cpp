// F1 in the running program: the help panel over the main menu and over the
// exit confirmation puts the screen back exactly; without AJUDA.TXT the
// support texts clear their part of the message line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "tests/support/program_harness.h"

namespace lb {
namespace {

using testing::ProgramHarness;
namespace k = keys;

const char* const kHelp =
    "AJUDA DO SISTEMA\r\n"
    "Linha dois\r\n";

// The screen after `keys`, with the help file written first when `help` is set.
console::Screen screen_after(const std::vector<int>& keys, bool help = true) {
  ProgramHarness h;
  if (help) h.dir().write("AJUDA.TXT", kHelp);
  for (int key : keys) h.key(key);
  EXPECT_FALSE(h.run_main());
  return h.screen();
}

TEST(HelpInTheProgram, PanelOverTheMainMenuAndBack) {
  ProgramHarness h;
  h.dir().write("AJUDA.TXT", kHelp);
  h.key(k::kDown);
  h.key(k::kF1);
  EXPECT_FALSE(h.run_main());
  EXPECT_EQ(h.text_at(4, 32, 16), "TEXTO DE AUXILIO");
  EXPECT_EQ(h.text_at(5, 2, 16), "AJUDA DO SISTEMA");
  EXPECT_EQ(h.text_at(6, 2, 10), "Linha dois");
  EXPECT_EQ(h.attr_at(5, 2), 0x17) << "the colour setting of the menu";

  const console::Screen before = screen_after({k::kDown});
  for (int leave : {k::kEsc, k::kCtrlW})
    EXPECT_TRUE(screen_after({k::kDown, k::kF1, leave}) == before) << "every cell and the cursor";
  // The menu goes on where it was: RELATORIO is still highlighted, and
  // Enter on it after the help runs it.
  EXPECT_TRUE(screen_after({k::kDown, k::kF1, k::kEsc, k::kDown}) == screen_after({k::kDown, k::kDown}));
}

TEST(HelpInTheProgram, PanelOverTheExitConfirmationAndBack) {
  const console::Screen dialog = screen_after({k::kEsc});
  EXPECT_TRUE(screen_after({k::kEsc, k::kF1, k::kEsc}) == dialog);
  EXPECT_TRUE(screen_after({k::kEsc, k::kRight, k::kF1, k::kEsc}) == screen_after({k::kEsc, k::kRight}));

  ProgramHarness h;
  h.dir().write("AJUDA.TXT", kHelp);
  for (int key : {k::kEsc, k::kF1, k::kEsc, int{'S'}}) h.key(key);
  ASSERT_TRUE(h.run_main()) << "the dialog still answers after the help";
  EXPECT_EQ(h.exit_status(), 0);
}

// Without AJUDA.TXT the two support texts leave columns 10 to 69 of row 23
// blank, also when the main menu goes on waiting: it writes its message
// again only when a movement key draws the highlight.
TEST(HelpInTheProgram, MissingFileLeavesTheMessageLineBlank) {
  struct Case {
    const char* what;
    std::vector<int> after;  // keys after the support texts
    std::string message;     // row 23 from column 18
  };
  const Case cases[] = {
      {"the menu waits again", {}, std::string(42, ' ')},
      {"a digit changes nothing", {'7'}, std::string(42, ' ')},
      {"F1 again", {k::kF1, 'c', 'd'}, std::string(42, ' ')},
      {"a movement writes the message", {k::kDown}, "EMITE RELATORIO" + std::string(27, ' ')},
      {"also one that stays on the prompt", {k::kHome}, "ENTRADA DE PRECO NO ORCAMENTO" + std::string(13, ' ')},
  };
  for (const Case& c : cases) {
    ProgramHarness h;
    h.key(k::kF1);
    h.key('a', 0.5);  // cuts the first text short
    h.key('b', 1.0);  // and the second
    for (int key : c.after) h.key(key);
    EXPECT_FALSE(h.run_main());
    EXPECT_EQ(h.text_at(23, 0, 10), "║MENSAGEM:") << c.what;
    EXPECT_EQ(h.text_at(23, 10, 8), "        ") << c.what;
    EXPECT_EQ(h.text_at(23, 18, 42), c.message) << c.what;
    EXPECT_EQ(h.text_at(23, 60, 10), "          ") << c.what;
    EXPECT_EQ(h.text_at(23, 70, 10), "         ║") << c.what;
    if (c.after.empty()) {
      EXPECT_DOUBLE_EQ(h.clock().monotonic(), 1.5);
    }
  }
}

}  // namespace
}  // namespace lb
