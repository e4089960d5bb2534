// A proposal whose fields come in another order than the agency's usual one
// (nothing fixes it): BDIN right after COMPOSICAO and ORCAMENTO, the keys
// of both indexes. The rewrite of BDIN runs while both indexes are built on
// other threads, whose sort reads the key fields where they lie: the keys
// come out sorted, BDIN rewritten. Run under the thread sanitizer too
// (scripts/tsan), where a read past a key field would show as a race.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "entry/bdi_groups.h"
#include "runtime/core/settings.h"
#include "runtime/platform/clock.h"
#include "runtime/table/dbf_test_fixture.h"
#include "runtime/table/work_area.h"
#include "tests/support/scratch_dir.h"

namespace lb::entry {
namespace {

using table::testing::dbf_image;
using table::testing::FieldSpec;

TEST(ReorderedFields, RewriteWhileTheIndexesAreBuiltWithBdinBesideTheKeys) {
  const std::vector<FieldSpec> fields = {{"COMPOSICAO", 'C', 13}, {"BDIN", 'N', 6, 2}, {"ORCAMENTO", 'C', 6},
                                         {"BDI", 'N', 6, 2},       {"VALOR", 'N', 14, 2}};
  constexpr int kRecords = 300000;  // several parts for each sort
  std::vector<std::string> records;
  records.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "%02d.%03d.%04d-%d", i % 97, (i * 7) % 1000, (i * 13) % 10000, i % 10);
    char budget[8];
    std::snprintf(budget, sizeof budget, "A%05d", (i * 31) % 50000);
    records.push_back(std::string(code) + "  0.00" + budget + (i % 2 ? " 25.00" : " 22.50") + "          1.00");
  }
  testing::ScratchDir dir;
  dir.write("DR00001.DBF", dbf_image(fields, records));
  Settings settings;
  platform::VirtualClock clock;
  table::WorkArea area(settings, &clock);
  ASSERT_TRUE(area.use("DR00001.DBF", dir.path()).ok());
  const int bdi = area.table().field_index("BDI"), bdin = area.table().field_index("BDIN");
  DamagedNumbers damaged;
  BdiGroups groups = collect_bdi_groups(area, bdi, bdin, false, damaged);
  groups[0].equivalent.value = 20;
  groups[1].equivalent.value = 19;
  const Status built =
      area.create_index_pair("compi", "composicao+orcamento", "indice", "orcamento+composicao", dir.path(),
                             [&] { return rewrite_bdin(area, bdi, bdin, groups); });
  ASSERT_TRUE(built.ok()) << built.error().message();
  // indice controlling: its keys in order, every BDIN rewritten.
  const int orcamento = area.table().field_index("ORCAMENTO"), composicao = area.table().field_index("COMPOSICAO");
  std::string last;
  uint32_t seen = 0;
  for (area.go_top(); !area.eof(); area.skip(1), ++seen) {
    const std::string key = std::string(area.table().field_bytes(area.recno(), orcamento)) +
                            std::string(area.table().field_bytes(area.recno(), composicao));
    ASSERT_LE(last, key) << "record " << area.recno();
    last = key;
    // Record 1 (22.50) fills group 1, record 2 (25.00) group 2.
    ASSERT_EQ(area.table().field_bytes(area.recno(), bdin), area.recno() % 2 ? " 20.00" : " 19.00") << area.recno();
  }
  EXPECT_EQ(seen, static_cast<uint32_t>(kRecords));
}

}  // namespace
}  // namespace lb::entry
