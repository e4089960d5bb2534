// The demo's two proposals, as scripts/demo makes them, are what a
// contractor would be handed: several budgets and categories, three BDI
// rates, a few hundred lines, a deleted line, units in Portuguese, plausible
// quantities and prices, and tables the independent checker accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "runtime/text/code_pages.h"
#include "tests/e2e/journey.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

TEST(DemoData, TwoRealisticProposals) {
  if (!interop::path_exists(interop::built_tool("mkproposal"))) GTEST_SKIP() << "mkproposal is not built";
  testing::ScratchDir dir;
  ASSERT_TRUE(testing::fill_demo_folder(dir));
  // The help text names the demo's proposals first, in UTF-8 with the
  // Portuguese accents, and every line fits the help panel's 77 columns.
  const std::string help = dir.read("AJUDA.TXT");
  EXPECT_TRUE(text::is_utf8_text(help, false));
  EXPECT_LT(help.find("A12305"), help.find("ENTRADA"));
  EXPECT_LT(help.find("B20412"), help.find("ENTRADA"));
  for (const std::string& line : interop::lines_of(help)) {
    size_t characters = 0;
    for (size_t i = 0; i < line.size(); i += std::max<size_t>(text::utf8_char_length(line.substr(i)), 1)) ++characters;
    EXPECT_LE(characters, 78u) << line;  // the CR of CR LF counted
  }
  const std::set<std::string> kUnits = {"M2", "M3", "M", "UN", "KG", "T", "H", "VB", "TXKM"};
  const struct {
    const char* file;
    bool priced;
  } kTables[] = {{"DA12305.DBF", false}, {"DB20412.DBF", true}};
  for (const auto& t : kTables) {
    SCOPED_TRACE(t.file);
    const std::string records = testing::checked_records(dir.file(t.file));
    ASSERT_FALSE(records.empty()) << "the checker refuses the table";
    std::set<std::string> budgets, categories, rates;
    size_t lines = 0, deleted = 0;
    for (const std::string& line : interop::lines_of(records)) {
      const auto c = testing::record_cells(line);  // recno, flag, ORCAMENTO, NORDEM, COMPOSICAO, UNIDADE, ...
      ASSERT_GE(c.size(), 11u) << line;
      ++lines;
      if (c[1] == "*") ++deleted;
      budgets.insert(c[2]);
      categories.insert(c[4].substr(0, 2));
      rates.insert(c[8]);
      EXPECT_TRUE(kUnits.count(c[5])) << "unit " << c[5];
      const double quantity = std::stod(c[6]), price = std::stod(c[7]);
      EXPECT_GT(quantity, 0) << line;
      EXPECT_LT(quantity, 100000) << line;
      if (t.priced) {
        EXPECT_GT(price, 0) << line;
        EXPECT_LT(price, 20000) << line;
      } else {
        EXPECT_EQ(price, 0) << line;
      }
      EXPECT_FALSE(testing::trimmed(c[10]).empty()) << "no description: " << line;
    }
    EXPECT_GE(lines, 200u);
    EXPECT_LE(lines, 400u);
    EXPECT_EQ(deleted, 1u);
    EXPECT_GE(budgets.size(), 3u);
    EXPECT_GE(categories.size(), 5u);
    EXPECT_EQ(rates.size(), 3u);
  }
}

}  // namespace
}  // namespace lb
