// The BDI groups of a table large enough to be scanned in parts: the groups
// and the unreadable numbers come out as a scan in record order gives them,
// whichever part holds the records that fill them.
#include "entry/bdi_groups.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/core/settings.h"
#include "runtime/platform/clock.h"
#include "runtime/table/dbf_codec.h"
#include "tests/support/scratch_dir.h"

namespace lb::entry {
namespace {

constexpr uint32_t kRecords = 300000;  // four parts of 75,000 records

// A record that differs from the others: its BDI and BDIN texts (6 wide),
// and whether it is marked deleted.
struct Odd {
  std::string bdi, bdin = "  0.00";
  bool deleted = false;
};

// A table of kRecords records of fields BDI and BDIN (6,2), every one of
// BDI 25.00 and BDIN 1.00 but the odd ones.
std::string table_bytes(const std::map<uint32_t, Odd>& odd) {
  const std::vector<table::DbfField> fields = {{"BDI", table::FieldType::Numeric, 6, 2, 0},
                                               {"BDIN", table::FieldType::Numeric, 6, 2, 0}};
  std::string bytes = table::dbf::encode_header(fields, kRecords, 2026, 12, 21);
  bytes.reserve(bytes.size() + kRecords * 13 + 1);
  for (uint32_t r = 1; r <= kRecords; ++r) {
    auto it = odd.find(r);
    if (it == odd.end()) {
      bytes += "  25.00  1.00";
    } else {
      bytes += it->second.deleted ? '*' : ' ';
      bytes += it->second.bdi + it->second.bdin;
    }
  }
  bytes += '\x1A';
  return bytes;
}

struct Case {
  const char* what;
  std::map<uint32_t, Odd> odd;
  std::vector<std::pair<double, double>> groups;  // rate and equivalent of each filled group
  uint32_t damaged = 0, first_damaged = 0;
  std::string first_field;
};

TEST(BdiGroups, ATableScannedInPartsGivesTheGroupsOfARecordOrderScan) {
  const std::vector<Case> cases = {
      {"the first three distinct rates, wherever they are",
       {{1, {" 25.00", "  3.00"}},
        {150001, {" 22.50", "  4.00"}},
        {150002, {" 22.50", "  9.00"}},   // a rate seen again offers nothing
        {200000, {"  0.00", "  x   "}},   // its BDIN holds no number: offers 0
        {299999, {" 30.00", "  5.00"}}},  // a fourth rate forms no group
       {{25, 3}, {22.5, 4}, {0, 0}},
       1,
       200000,
       "BDIN"},
      {"deleted records fill nothing; unreadable rates are counted from the lowest record",
       {{2, {" 18.00", "  2.00", true}},
        {80000, {"  ab  "}},
        {10, {"******"}},
        {299000, {" 18.00", "  7.00"}},
        {299001, {" 18.00", "  8.00", true}}},
       {{25, 1}, {18, 7}},
       2,
       10,
       "BDI"},
      {"a rate in the last part only", {{kRecords, {" 12.00", " -1.00"}}}, {{25, 1}, {12, -1}}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    dir.write("DA12305.DBF", table_bytes(c.odd));
    Settings settings;
    settings.deleted = true;
    platform::VirtualClock clock(2026, 12, 21);
    table::WorkArea area(settings, &clock);
    ASSERT_TRUE(area.use("DA12305.DBF", dir.path())) << c.what;
    DamagedNumbers damaged;
    const BdiGroups g = collect_bdi_groups(area, 0, 1, true, damaged);
    for (size_t k = 0; k < g.size(); ++k) {
      EXPECT_EQ(g[k].filled, k < c.groups.size()) << c.what << ", group " << k + 1;
      if (k >= c.groups.size()) continue;
      EXPECT_EQ(g[k].rate.value, c.groups[k].first) << c.what << ", group " << k + 1;
      EXPECT_EQ(g[k].equivalent.value, c.groups[k].second) << c.what << ", group " << k + 1;
    }
    EXPECT_EQ(damaged.count, c.damaged) << c.what;
    EXPECT_EQ(damaged.first_recno, c.first_damaged) << c.what;
    EXPECT_EQ(damaged.first_field, c.first_field) << c.what;
  }
}

}  // namespace
}  // namespace lb::entry
