// The price written to a composition's lines and its undo: the lines that
// changed come back with their old bytes, and an undo a kill interrupted is
// finished by the next open.
#include "entry/price_writes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/core/settings.h"
#include "runtime/platform/clock.h"
#include "runtime/table/dbf_test_fixture.h"
#include "tests/support/scratch_dir.h"

namespace lb::entry {
namespace {

using table::testing::dbf_image;
using table::testing::proposal_fields;
using table::testing::proposal_record;

constexpr const char* kCode = "07.111.0001-3";

class PriceWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> records;
    std::vector<bool> deleted;
    for (int i = 1; i <= 30; ++i) {
      records.push_back(proposal_record("0001", std::to_string(i), i % 3 ? "01.001.0001-0" : kCode, "1.00",
                                        i == 6 ? "412.35" : std::to_string(i) + ".00", "25.00", "0.00"));
      deleted.push_back(i == 9);
    }
    original_ = dbf_image(proposal_fields(), records, deleted);
    dir_.write("DA12305.DBF", original_);
    settings_.deleted = true;
  }
  // valor() reads the column found here, so a test opens the table before it looks at prices.
  bool open(table::WorkArea& area) {
    if (!area.use("DA12305.DBF", dir_.path()).ok()) return false;
    composicao_ = area.table().field_index("COMPOSICAO");
    valor_ = area.table().field_index("VALOR");
    return true;
  }
  std::vector<uint32_t> lines_of_code() const {
    std::vector<uint32_t> out;
    for (uint32_t r = 3; r <= 30; r += 3)
      if (r != 9) out.push_back(r);
    return out;
  }
  std::string valor(table::WorkArea& area, uint32_t r) const {
    return std::string(area.table().field_bytes(r, valor_));
  }

  testing::ScratchDir dir_;
  Settings settings_;
  platform::VirtualClock clock_;
  std::string original_;
  int composicao_ = -1, valor_ = -1;
};

TEST_F(PriceWritesTest, PropagationGivesBackWhatChangedAndTheUndoRestoresIt) {
  table::WorkArea area(settings_, &clock_);
  ASSERT_TRUE(open(area));
  std::vector<table::RecordValue> before;
  ASSERT_TRUE(propagate_price(area, composicao_, valor_, std::string(kCode), Value(Number{412.35, 14, 2}),
                              lines_of_code(), &before)
                  .ok());
  // Line 6 held the price already and the deleted line 9 is no line of it.
  ASSERT_EQ(before.size(), lines_of_code().size() - 1);
  for (const table::RecordValue& v : before) {
    EXPECT_NE(v.recno, 6u);
    EXPECT_EQ(valor(area, v.recno), "        412.35");
  }
  EXPECT_EQ(valor(area, 9), "          9.00");
  EXPECT_EQ(valor(area, 4), "          4.00");
  ASSERT_TRUE(area.commit().ok());
  EXPECT_FALSE(dir_.exists("DA12305.DBF.refaz"));

  // The result is compared as a whole file after the close, so a byte changed on any line, 6 and 9
  // included, fails the test.
  ASSERT_TRUE(restore_prices(area, valor_, before).ok());
  ASSERT_TRUE(area.close().ok());
  std::string now = dir_.read("DA12305.DBF");
  now.replace(1, 3, original_.substr(1, 3));  // the header's date
  EXPECT_EQ(now, original_);
}

TEST_F(PriceWritesTest, APriceTheFieldCannotHoldWritesNothing) {
  table::WorkArea area(settings_, &clock_);
  ASSERT_TRUE(open(area));
  // 1e15 has 16 digits before the point, more than the 14 columns of VALOR, so the encoding fails
  // before a bulk write starts.
  EXPECT_FALSE(propagate_price(area, composicao_, valor_, std::string(kCode), Value(Number{1e15, 14, 2}),
                               lines_of_code())
                   .ok());
  EXPECT_FALSE(dir_.exists("DA12305.DBF.refaz"));
  ASSERT_TRUE(area.close().ok());
  EXPECT_EQ(dir_.read("DA12305.DBF"), original_);
}

TEST_F(PriceWritesTest, AnUndoAKillInterruptedIsFinishedByTheNextOpen) {
  // Each value is 14 bytes, the width of VALOR, and differs from the 3.00, 12.00 and 30.00 on
  // disk, so a restored line can be told from an untouched one.
  std::vector<table::RecordValue> back = {{3, "          1.11"}, {12, "          2.22"}, {30, "          3.33"}};
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto* area = new table::WorkArea(settings_, &clock_);  // never closed: the child ends as a kill ends it
    // _exit runs no destructors; codes 3 and 4 tell a failed open from a failed restore.
    if (!open(*area)) ::_exit(3);
    ::_exit(restore_prices(*area, valor_, back).ok() ? 0 : 4);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The child's restore returned ok, yet the table file must still have its old bytes, with the
  // redo file waiting beside it.
  EXPECT_EQ(dir_.read("DA12305.DBF"), original_);
  ASSERT_TRUE(dir_.exists("DA12305.DBF.refaz"));

  table::WorkArea area(settings_, &clock_);
  // This open finishes the write. It also finds the columns again, since the child set them only
  // in its own copy of the fixture.
  ASSERT_TRUE(open(area));
  EXPECT_EQ(area.interrupted_write().outcome, table::InterruptedWrite::Outcome::Completed);
  for (const table::RecordValue& v : back) EXPECT_EQ(valor(area, v.recno), v.bytes);
  EXPECT_EQ(valor(area, 6), "        412.35");
  EXPECT_FALSE(dir_.exists("DA12305.DBF.refaz"));
}

}  // namespace
}  // namespace lb::entry
