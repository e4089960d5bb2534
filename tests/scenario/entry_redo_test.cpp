// A bulk write of the proposal that a kill left unfinished: the next opening
// of the proposal does it again before anything else and says so once on
// row 20; a redo record that is damaged or made for another table is kept
// aside, the table untouched, and the user told where it is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "runtime/core/settings.h"
#include "runtime/table/bulk_write.h"
#include "runtime/table/work_area.h"
#include "tests/scenario/entry_rig.h"

namespace lb {
namespace {

using testing::EntryRig;
using testing::Line;
namespace k = keys;

std::vector<Line> lines() {
  std::vector<Line> out;
  for (const char* bdi : {"25.00", "22.50", "25.00", "22.50"}) {
    Line l;
    l.orcamento = "A12305";
    l.composicao = "01.001.0001-1";
    l.bdi = bdi;
    out.push_back(l);
  }
  return out;
}

// Announces the rewrite of BDIN (25 -> 20, 22.5 -> 21) in a child that then
// ends without writing or closing anything, as a kill right after the redo
// record was written leaves the folder.
void leave_announced_rewrite(const std::string& dir) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    Settings settings;
    auto* area = new table::WorkArea(settings, nullptr);
    if (!area->use("DA12305.DBF", dir).ok()) ::_exit(3);
    const auto& t = area->table();
    const table::BulkWrite w = table::BulkWrite::by_number(t.field_index("BDIN"), t.field_index("BDI"), {25.0, 22.5},
                                                           {" 20.00", " 21.00"}, true);
    ::_exit(area->bulk_write(w).ok() ? 0 : 4);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(PriceEntryRedo, AnInterruptedRewriteIsCompletedAtTheOpenAndToldOnce) {
  EntryRig h;
  h.proposal("DA12305.DBF", lines());
  leave_announced_rewrite(h.dir().path());
  ASSERT_TRUE(h.dir().exists("DA12305.DBF.refaz"));
  ASSERT_EQ(h.after(), h.before()) << "nothing of the write reached the table";
  h.open("A12305");
  h.run();
  EXPECT_EQ(h.trimmed_row(20, 3, 73), "Gravação interrompida concluída em DA12305.DBF");
  EXPECT_FALSE(h.dir().exists("DA12305.DBF.refaz"));
  for (uint32_t r = 1; r <= 4; ++r) EXPECT_EQ(h.field(r, "BDIN"), r % 2 ? "20.00" : "21.00") << r;
}

TEST(PriceEntryRedo, RecordsThatCannotBeActedOnAreKeptAsideAndNamed) {
  struct Case {
    const char* what;
    std::string record;  // empty: a true record for a table changed since
    const char* told;
    const char* kept_as;
  };
  const std::vector<Case> cases = {
      {"damaged", "LBREFAZ\x01 not a whole record", "Gravação pendente danificada: guardada em DA12305.DBF.refaz-danificado",
       "DA12305.DBF.refaz-danificado"},
      {"for the table before another program grew it", "",
       "Gravação pendente não confere: guardada em DA12305.DBF.refaz-nao-confere", "DA12305.DBF.refaz-nao-confere"},
  };
  for (const Case& c : cases) {
    EntryRig h;
    h.proposal("DA12305.DBF", lines());
    if (c.record.empty()) {
      leave_announced_rewrite(h.dir().path());
      h.replace_table(h.before() + std::string(70, ' '));  // a record beyond the count
    } else {
      h.dir().write("DA12305.DBF.refaz", c.record);
    }
    const std::string record = h.dir().read("DA12305.DBF.refaz");
    h.open("A12305");
    h.run();
    EXPECT_EQ(h.trimmed_row(20, 3, 73), c.told) << c.what;
    EXPECT_EQ(h.dir().read(c.kept_as), record) << c.what;
    EXPECT_FALSE(h.dir().exists("DA12305.DBF.refaz")) << c.what;
    EXPECT_EQ(h.after(), h.before()) << c.what << ": the table is left as it was";
  }
}

}  // namespace
}  // namespace lb
