/*
 * Checks the counts on a table written to a scratch folder, and the note's wording on counts
 * filled in by hand. The second test therefore does not depend on how the table is read.
 */
#include "data/price_gaps.h"

#include <gtest/gtest.h>

#include "runtime/table/dbf_test_fixture.h"
#include "tests/support/scratch_dir.h"

namespace lb::data {
namespace {

using table::testing::dbf_image;
using table::testing::proposal_fields;
using table::testing::proposal_record;

TEST(PriceGaps, CountsVisibleLinesWithoutAPriceAboveZero) {
  testing::ScratchDir dir;
  // VALOR as stored: priced, zero, blank, negative, a negative fraction,
  // letters (no number: counted as 0), and a deleted line without a price.
  const std::vector<std::string> valores = {"412.35", "0.00", "", "-1.00", "-0.01", "12x.00", "0.00"};
  std::vector<std::string> records;
  for (const auto& v : valores) records.push_back(proposal_record("0001", "001", "01.001.0001-1", "1.00", v, "25.00", "0.00"));
  dir.write("D.DBF", dbf_image(proposal_fields(), records, {false, false, false, false, false, false, true}));
  auto t = table::DbfTable::open(dir.file("D.DBF"));
  ASSERT_TRUE(t) << t.error().message();
  const int valor = t->field_index("VALOR");

  // The deleted seventh line is passed over: 0.00, the blank and 12x.00 make the three unpriced,
  // -1.00 and -0.01 the two negative.
  const PriceGaps hidden = count_price_gaps(*t, valor, true);
  EXPECT_EQ(hidden.lines, 6);
  EXPECT_EQ(hidden.unpriced, 3);
  EXPECT_EQ(hidden.negative, 2);
  // The deleted line's 0.00 now adds one to both lines and unpriced.
  const PriceGaps all = count_price_gaps(*t, valor, false);
  EXPECT_EQ(all.lines, 7);
  EXPECT_EQ(all.unpriced, 4);
  // A negative index returns before the loop, so not even lines are counted.
  EXPECT_EQ(count_price_gaps(*t, -1, true).lines, 0);
}

TEST(PriceGaps, NoteLeavesOutWhatIsNotThere) {
  struct Case {
    PriceGaps gaps;
    const char* note;
  };
  // Values stand in member order: lines, unpriced, negative. With nothing unpriced, the negative
  // part carries the total of lines.
  const Case cases[] = {
      {{272, 222, 1}, "Atenção: 222 das 272 linhas sem preço; 1 com preço negativo"},
      {{272, 222, 0}, "Atenção: 222 das 272 linhas sem preço"},
      {{272, 0, 2}, "Atenção: 2 das 272 linhas com preço negativo"},
      {{272, 0, 0}, ""},
      {{0, 0, 0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(price_gaps_note(c.gaps), c.note) << c.note;
}

}  // namespace
}  // namespace lb::data
