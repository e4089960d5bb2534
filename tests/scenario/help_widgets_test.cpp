// F1 at every place of the operations where a widget waits: the proposal
// prompts, the rate and composition fields, the item list, the price and
// the confirmation fields. The panel opens, Esc puts the screen back cell
// for cell, and the widget goes on as if F1 had not been pressed. In the
// plain key waits after a message F1 is an ordinary key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scenario/entry_rig.h"

namespace lb {
namespace {

using testing::EntryRig;
using testing::Line;
namespace k = keys;

const char* const kHelp = "AJUDA DO SISTEMA\r\n";

Line item(const std::string& composicao) {
  Line l;
  l.orcamento = "A12305";
  l.composicao = composicao;
  l.bdi = "30.00";
  return l;
}

// A run of the program over a small proposal with the keys given.
struct Outcome {
  console::Screen screen;
  bool help_shown = false;
};

Outcome run(const std::vector<int>& keys) {
  EntryRig h;
  h.dir().write("AJUDA.TXT", kHelp);
  h.proposal("DA12305.DBF", {item("01.001.0001-1"), item("01.002.0001-1")});
  for (int key : keys) h.key(key);
  h.run();
  return {h.screen(), h.text_at(4, 32, 16) == "TEXTO DE AUXILIO"};
}

std::vector<int> typed(std::vector<int> keys, const std::string& text) {
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  return keys;
}

std::vector<int> plus(std::vector<int> keys, std::initializer_list<int> more) {
  keys.insert(keys.end(), more);
  return keys;
}

TEST(HelpInTheOperations, F1WhereverAWidgetWaitsPutsTheScreenBack) {
  const std::vector<int> prompt = {k::kEnter};                            // ENTRADA: the proposal prompt
  const std::vector<int> rate = typed(prompt, "A12305");                  // the equivalent rate field
  const std::vector<int> composition = plus(rate, {k::kEsc});             // the composition field
  const std::vector<int> list = plus(composition, {k::kEnter});           // the item list
  const std::vector<int> price = plus(list, {k::kEnter});                 // the price field
  const std::vector<int> confirm = plus(typed(price, "7"), {k::kEnter});  // "DADOS OK(S/N)?"
  struct Case {
    const char* what;
    std::vector<int> before;
  };
  const Case cases[] = {
      {"proposal prompt of ENTRADA", prompt},
      {"proposal prompt half typed", typed(prompt, "A1")},
      {"equivalent rate field", rate},
      {"composition field", composition},
      {"item list", list},
      {"item list after a move", plus(list, {k::kDown})},
      {"price field", price},
      {"confirmation field", confirm},
      {"proposal prompt of RELATORIO", {k::kDown, k::kEnter}},
      {"proposal prompt of PREVIA", {k::kDown, k::kDown, k::kEnter}},
  };
  for (const Case& c : cases) {
    const Outcome panel = run(plus(c.before, {k::kF1}));
    EXPECT_TRUE(panel.help_shown) << c.what;
    const Outcome back = run(plus(c.before, {k::kF1, k::kEsc}));
    EXPECT_TRUE(back.screen == run(c.before).screen) << c.what << ": not the screen before F1";
  }
}

TEST(HelpInTheOperations, WidgetsGoOnAfterTheHelp) {
  // The proposal number typed around F1, then the rate field: the same
  // screen as without F1.
  const std::vector<int> with_help = typed(plus(typed({k::kEnter}, "A12"), {k::kF1, k::kPgDn, k::kEsc}), "305");
  EXPECT_TRUE(run(with_help).screen == run(typed({k::kEnter}, "A12305")).screen);
  // Down in the list after the help moves the highlight as before.
  const std::vector<int> list = {k::kEnter, 'A', '1', '2', '3', '0', '5', k::kEsc, k::kEnter};
  EXPECT_TRUE(run(plus(list, {k::kF1, k::kEsc, k::kDown})).screen == run(plus(list, {k::kDown})).screen);
}

TEST(HelpInTheOperations, F1IsAnOrdinaryKeyAfterAMessage) {
  // A rate above the agency's: "B.D.I. Invalido!!!!" and a wait for any key.
  const std::vector<int> invalid = typed({k::kEnter}, "A1230540");
  const std::vector<int> after = plus(invalid, {k::kEnter});
  const Outcome f1 = run(plus(after, {k::kF1}));
  EXPECT_FALSE(f1.help_shown);
  EXPECT_TRUE(f1.screen == run(plus(after, {'x'})).screen) << "F1 ended the wait as any key does";
}

}  // namespace
}  // namespace lb
