// Price entry in a real terminal: the demo proposal A123/05 opened, its three
// rates given equivalents, one composition priced and confirmed; afterwards
// the table holds the equivalents on every visible line of each rate and the
// price on every visible line of the composition, and nothing else changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "data/money.h"
#include "runtime/core/value.h"
#include "runtime/text/format.h"
#include "tests/e2e/journey.h"
#include "tests/scenario/entry_rig.h"

namespace lb {
namespace {

using testing::Journey;

// From the start of the program in the demo folder to the composition prompt
// of A123/05, typing `rates` at its three equivalence prompts (an empty one:
// Enter keeps the value shown).
void to_composition_prompt(Journey& j, const std::vector<std::string>& rates) {
  ASSERT_TRUE(j.started());
  ASSERT_TRUE(j.wait_for("ENTRADA DE PRECO NO ORCAMENTO")) << j.dump();
  ASSERT_TRUE(j.locate_canvas()) << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
  j.type("A12305");  // six characters end the field
  const char* prompts[] = {"Equivalente ao BDI 25.00% :", "Equivalente ao BDI 12.00% :", "Equivalente ao BDI 18.50% :"};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(j.wait_for(prompts[i])) << j.dump();
    EXPECT_EQ(j.text_at(5 + 2 * static_cast<int>(i), 27, 28), std::string(prompts[i]) + " ");
    if (!rates[i].empty()) j.type(rates[i]);
    j.keys({"Enter"});
  }
  ASSERT_TRUE(j.wait_for("Composicao.:")) << j.dump();
  EXPECT_EQ(j.text_at(3, 38, 7), "A123/05");
  EXPECT_EQ(j.text_at(11, 27, 31), "ENTRE ITEM A ALTERAR   (OU FIM)");
  EXPECT_EQ(j.text_at(13, 27, 13), "Composicao.: ");
}

TEST(PriceEntryEndToEnd, PricesALineOfTheDemoProposal) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (access(testing::built_program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  testing::ScratchDir dir;
  ASSERT_TRUE(testing::fill_demo_folder(dir));
  const std::string before = dir.read("DA12305.DBF");
  const std::string code = "01.107.1037-0";

  Journey j(testing::terminal_kinds().front(), dir.path());
  to_composition_prompt(j, {"20", "10", "15,5"});
  if (HasFatalFailure()) return;
  j.type("0110710370");  // the tenth digit ends the field
  ASSERT_TRUE(j.wait_for("INCLUSAO DE VALORES")) << j.dump();
  EXPECT_EQ(j.text_at(2, 2, 20), "A12301 " + code) << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("Preco....:")) << j.dump();
  EXPECT_EQ(testing::trimmed(j.text_at(3, 27, 40)), "Orcamento:  A12301");
  EXPECT_EQ(testing::trimmed(j.text_at(5, 27, 40)), "Composic.:  " + code);
  j.type("123,45");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("DADOS OK(S/N)?")) << j.dump();
  // The first line of the composition: quantity 361,94, the new rate 20.
  const data::LineTotal line = data::line_total(123.45, 361.94, 20);
  EXPECT_EQ(j.text_at(10, 39, 16), text::transform(Value(Number{line.total, 19, 2}), "@E #,###,###,###.##"))
      << j.dump();
  EXPECT_EQ(testing::trimmed(j.text_at(9, 27, 40)), "BDI Novo.:   20,00");
  j.type("S");
  ASSERT_TRUE(j.wait_gone("Preco....:")) << j.dump();
  j.keys({"Escape"});  // leaves the list
  ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
  j.keys({"Enter"});  // the same number
  ASSERT_TRUE(j.wait_for("Equivalente ao BDI 25.00% :")) << "the proposal opens again\n" << j.dump();
  EXPECT_EQ(j.text_at(5, 56, 6), " 20,00") << "the stored equivalent is offered\n" << j.dump();
  j.keys({"Escape"});
  j.keys({"Escape"});
  j.keys({"Escape"});
  ASSERT_TRUE(j.wait_for("Composicao.:")) << j.dump();
  j.type("FIM");
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
  j.keys({"Escape"});
  ASSERT_TRUE(j.wait_for("Abandona o sistema?")) << j.dump();
  j.type("S");
  EXPECT_EQ(j.wait_exit(), 0) << j.dump();
  EXPECT_TRUE(j.terminal_restored());

  const std::string after = dir.read("DA12305.DBF");
  EXPECT_FALSE(testing::checked_records(dir.file("DA12305.DBF")).empty()) << "the checker refuses the table";
  const std::map<std::string, std::string> equivalents = {{"25.00", "20.00"}, {"12.00", "10.00"}, {"18.50", "15.50"}};
  const testing::ImageLayout l = testing::image_layout(before);
  testing::Changes want;
  int priced = 0;
  for (uint32_t r = 1; r <= l.count; ++r) {
    if (before[l.header + (r - 1) * l.record] == '*') continue;
    const std::string rate = testing::field_text(before, r, "BDI");
    if (testing::field_text(before, r, "BDIN") != equivalents.at(rate)) want.insert({r, "BDIN"});
    EXPECT_EQ(testing::field_text(after, r, "BDIN"), equivalents.at(rate)) << "record " << r;
    if (testing::field_text(before, r, "COMPOSICAO") == code) {
      want.insert({r, "VALOR"});
      EXPECT_EQ(testing::field_text(after, r, "VALOR"), "123.45") << "record " << r;
      ++priced;
    }
  }
  EXPECT_EQ(priced, 7);
  EXPECT_EQ(testing::changed_fields(before, after), want);
}

}  // namespace
}  // namespace lb

namespace lb {
namespace {

using testing::Journey;

// A code typed as it reads on paper, punctuation and all, opens that very
// composition: each "." and "-" typed where the cursor has just passed over it
// is taken as that character, and the last digit ends the field.
TEST(PriceEntryEndToEnd, ACodeTypedWithItsPunctuationOpensThatComposition) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (access(testing::built_program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  testing::ScratchDir dir;
  ASSERT_TRUE(testing::fill_demo_folder(dir));
  const std::string before = dir.read("DA12305.DBF");

  Journey j(testing::terminal_kinds().front(), dir.path());
  to_composition_prompt(j, {"", "", ""});
  if (HasFatalFailure()) return;
  j.type("15.478.2998-3");
  ASSERT_TRUE(j.wait_for("INCLUSAO DE VALORES")) << j.dump();
  EXPECT_EQ(j.text_at(2, 2, 20), "A12301 15.478.2998-3") << j.dump();
  j.keys({"Enter"});
  ASSERT_TRUE(j.wait_for("Preco....:")) << j.dump();
  EXPECT_EQ(testing::trimmed(j.text_at(5, 27, 40)), "Composic.:  15.478.2998-3") << j.dump();
  j.keys({"Escape"});  // the stored price
  ASSERT_TRUE(j.wait_for("DADOS OK(S/N)?")) << j.dump();
  j.type("N");
  ASSERT_TRUE(j.wait_gone("Preco....:")) << j.dump();
  j.keys({"Escape"});  // leaves the list
  ASSERT_TRUE(j.wait_for("PROPOSTA :")) << j.dump();
  j.keys({"Escape"});
  ASSERT_TRUE(j.wait_for("MENSAGEM:")) << j.dump();
  EXPECT_EQ(j.leave(), 0) << j.dump();
  EXPECT_EQ(testing::changed_fields(before, dir.read("DA12305.DBF")), testing::Changes{});
}

}  // namespace
}  // namespace lb
