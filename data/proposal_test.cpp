#include "data/proposal.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/console/headless_terminal.h"
#include "runtime/keys/key_codes.h"
#include "runtime/platform/file_writes.h"
#include "runtime/table/dbf_test_fixture.h"
#include "tests/support/other_process_lock.h"
#include "tests/support/program_harness.h"

namespace lb::data {
namespace {

using table::testing::dbf_image;
using table::testing::proposal_fields;
using table::testing::proposal_record;

std::string small_proposal() {
  return dbf_image(proposal_fields(),
                   {proposal_record("0002", "001", "02.010.0005-1", "1.00", "0.00", "25.00", "0.00"),
                    proposal_record("0001", "002", "01.001.0001-0", "2.00", "0.00", "25.00", "0.00"),
                    proposal_record("0001", "001", "02.010.0005-1", "3.00", "0.00", "25.00", "0.00")});
}

TEST(ProposalFileName, BuildsTheNameOrNamesNoFile) {
  struct Case {
    std::string number;
    std::string name;
  };
  const Case cases[] = {
      {"A12305", "DA12305.DBF"},        {"a12305", "Da12305.DBF"}, {"A 23 05", "DA 23 05.DBF"}, {"A12/05", ""},
      {std::string("A12\0005", 6), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(proposal_file_name(c.number), c.name) << c.number;
}

TEST(ProposalFile, ExistsWithoutRegardToCase) {
  testing::ProgramHarness h;
  h.dir().write("da12305.dbf", small_proposal());
  EXPECT_TRUE(FILE("DA12305.DBF"));
  EXPECT_TRUE(FILE(proposal_file_name("a12305")));
  EXPECT_FALSE(FILE("DA12306.DBF"));
  EXPECT_FALSE(FILE(proposal_file_name("A12/05")));
  EXPECT_FALSE(FILE(""));
}

// Attempts and waits on the virtual clock, with a far-off key so that the
// half-second waits run out.
TEST(Bloqueia, TriesEveryHalfSecondForTheTimeGiven) {
  struct Case {
    double seconds;
    bool table_open;
    bool result;
    double waited;
  };
  const Case cases[] = {
      {5, true, true, 0.0},     {5, false, false, 5.0}, {1.2, false, false, 1.5},
      {0.1, false, false, 0.5}, {0, false, false, 0.0}, {-1, false, false, 0.0},
  };
  for (const auto& c : cases) {
    testing::ProgramHarness h;
    h.dir().write("DA12305.DBF", small_proposal());
    h.key('z', 1000);
    if (c.table_open) {
      ASSERT_TRUE(h.rt().tables.area().use("DA12305.DBF"));
    }
    const double start = h.clock().monotonic();
    EXPECT_EQ(BLOQUEIA(h.rt(), c.seconds), c.result) << c.seconds;
    EXPECT_DOUBLE_EQ(h.clock().monotonic() - start, c.waited) << c.seconds;
    EXPECT_EQ(h.terminal().pending(), 1u) << "no key consumed";
  }
}

TEST(Bloqueia, AKeyEndsAWaitAndIsThrownAway) {
  testing::ProgramHarness h;
  h.key('x', 0.2);
  h.key('z', 1000);
  const double start = h.clock().monotonic();
  EXPECT_FALSE(BLOQUEIA(h.rt(), 1));
  EXPECT_DOUBLE_EQ(h.clock().monotonic() - start, 0.7);
  EXPECT_EQ(h.terminal().pending(), 1u);
}

TEST(Abre, OpensAFreeFileAtOnce) {
  testing::ProgramHarness h;
  h.dir().write("da12305.dbf", small_proposal());
  EXPECT_TRUE(ABRE(h.rt(), "DA12305.DBF"));
  EXPECT_TRUE(h.rt().tables.area().used());
  EXPECT_FALSE(h.rt().tables.area().neterr());
  EXPECT_TRUE(BLOQUEIA(h.rt(), 5));
}

TEST(Abre, AsksWhileTheFileIsHeldAndStopsOnNo) {
  testing::ProgramHarness h;
  h.dir().write("DA12305.DBF", small_proposal());
  // Another holder: a second work area of the same program.
  ASSERT_TRUE(h.rt().tables.area(2).use("DA12305.DBF"));
  h.key('s');
  h.key(keys::kEnter);
  h.key(keys::kEsc);
  h.key('n');
  EXPECT_FALSE(ABRE(h.rt(), "DA12305.DBF"));
  EXPECT_EQ(h.terminal().pending(), 0u) << "asked four times";
  EXPECT_FALSE(h.rt().tables.area().used());
  EXPECT_EQ(h.text_at(23, 10, 50), std::string(50, ' '));

  // The prompt as it stands while waiting for the answer.
  h.rt().console.say(23, 60, "xxxxxxxxxxxxxxxxxxx");
  EXPECT_THROW(ABRE(h.rt(), "DA12305.DBF"), console::ScriptExhausted);
  EXPECT_EQ(h.row(23).substr(10), " Arquivo sendo usado. Repete (S/N)?  S" + std::string(32, ' '));
  EXPECT_EQ(h.attr_at(23, 47), h.rt().console.enhanced());
  EXPECT_EQ(h.attr_at(23, 11), h.rt().console.standard());
}

// Another process holds the file; it lets go while the prompt waits, and the
// next S opens the table.
TEST(Abre, RetrySucceedsOnceAnotherProcessLetsGo) {
  testing::ProgramHarness h;
  h.dir().write("DA12305.DBF", small_proposal());
  lb::testing::OtherProcessHolding other(h.dir().file("DA12305.DBF"), lb::testing::LockKind::Both);
  ASSERT_TRUE(other.held());
  std::string prompt_seen;
  constexpr int kLetGo = 300;  // a key bound to let the other process go
  h.rt().keyboard.set_hot_key(kLetGo, [&](const keys::HotKeyContext&) {
    prompt_seen = h.text_at(23, 11, 37);
    other.release();
  });
  h.key(kLetGo);
  h.key('S');
  EXPECT_TRUE(ABRE(h.rt(), "DA12305.DBF"));
  EXPECT_EQ(prompt_seen, "Arquivo sendo usado. Repete (S/N)?  S");
  EXPECT_TRUE(h.rt().tables.area().used());
  EXPECT_EQ(h.text_at(23, 10, 50), std::string(50, ' '));
}

// A damaged proposal, and the user goes on (Default): ABRE is true with the
// area empty, and the helpers an operation calls next write nothing, raise
// nothing more and do not crash.
TEST(Abre, DefaultAfterAnOpenFailureLeavesAnEmptyAreaTheHelpersPassOver) {
  testing::ProgramHarness h;
  const std::string damaged = small_proposal().substr(0, 400);
  h.dir().write("DA12305.DBF", damaged);
  std::vector<std::string> alerts;
  h.rt().error_handler = [&](const Error& e) {
    alerts.push_back(e.message());
    return ErrorAction::Default;
  };
  EXPECT_TRUE(ABRE(h.rt(), "DA12305.DBF"));
  table::WorkArea& area = h.rt().tables.area();
  EXPECT_FALSE(area.used());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("DA12305.DBF"), std::string::npos) << alerts[0];
  EXPECT_FALSE(build_entry_indexes(h.rt()));
  EXPECT_FALSE(build_report_index(h.rt()));
  EXPECT_FALSE(switch_index(h.rt(), kCompiName));
  EXPECT_TRUE(commit_table(h.rt()));
  area.go_top();
  EXPECT_TRUE(area.eof());
  EXPECT_FALSE(area.replace("BDIN", Number{1, 6, 2}));
  EXPECT_EQ(alerts.size(), 1u) << "one alert, for the open";
  EXPECT_FALSE(h.dir().exists("compi.ntx"));
  EXPECT_FALSE(h.dir().exists("indice.ntx"));
  EXPECT_EQ(h.dir().read("DA12305.DBF"), damaged);
}

// A durable point whose sync fails: the default error handler offers Retry,
// which writes again; nothing of the change is lost.
TEST(CommitTable, AFailedSyncIsRetriedThroughTheErrorHandler) {
  testing::ProgramHarness h;
  h.dir().write("DA12305.DBF", small_proposal());
  ASSERT_TRUE(ABRE(h.rt(), "DA12305.DBF"));
  table::WorkArea& area = h.rt().tables.area();
  area.go_to(2);
  ASSERT_TRUE(area.replace("BDIN", Number{21.5, 6, 2}));
  std::vector<Error> alerts;
  h.rt().error_handler = [&](const Error& e) {
    alerts.push_back(e);
    return ErrorAction::Retry;
  };
  platform::inject_file_fault(platform::FileFault::Sync, EIO);
  EXPECT_TRUE(commit_table(h.rt()));
  platform::clear_file_faults();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].kind, ErrorKind::Write);
  EXPECT_TRUE(alerts[0].can_retry);
  EXPECT_NE(alerts[0].message().find("DA12305.DBF"), std::string::npos);
  h.rt().error_handler = nullptr;
  EXPECT_TRUE(area.used());
  const std::string on_disk = h.dir().read("DA12305.DBF");
  EXPECT_EQ(on_disk.substr(321 + 64 + 53, 6), " 21.50");
}

TEST(WorkingIndexes, EachOperationGetsItsKeys) {
  testing::ProgramHarness h;
  h.dir().write("DA12305.DBF", small_proposal());
  h.dir().write("INDICE.NTX", "left by an earlier run");
  ASSERT_TRUE(ABRE(h.rt(), "DA12305.DBF"));
  table::WorkArea& area = h.rt().tables.area();
  ASSERT_TRUE(build_entry_indexes(h.rt()));
  EXPECT_EQ(area.index_count(), 1u);
  EXPECT_EQ(area.controlling()->expression(), "orcamento+composicao");
  EXPECT_EQ(area.recno(), 2u);
  EXPECT_TRUE(h.dir().exists("compi.ntx"));
  ASSERT_TRUE(switch_index(h.rt(), "compi"));
  EXPECT_EQ(area.controlling()->expression(), "composicao+orcamento");
  EXPECT_EQ(area.recno(), 2u);
  area.skip(1);
  EXPECT_EQ(area.recno(), 3u);
  ASSERT_TRUE(build_report_index(h.rt()));
  EXPECT_EQ(area.controlling()->expression(), "orcamento+nordem+composicao");
  EXPECT_EQ(area.recno(), 3u);
}

// A working index that another copy holds: the builds made at once are
// refused, then made one after the other through the error alert, which
// names the file and offers Retry; Retry after the other copy let go builds
// both.
TEST(WorkingIndexes, AnIndexHeldElsewhereIsToldThenRetried) {
  for (const char* held : {"compi.ntx", "indice.ntx"}) {
    testing::ProgramHarness h;
    h.dir().write("DA12305.DBF", small_proposal());
    h.dir().write(held, "held by another copy");
    auto other = std::make_unique<testing::OtherProcessHolding>(h.dir().file(held), testing::LockKind::Both);
    ASSERT_TRUE(other->held());
    ASSERT_TRUE(ABRE(h.rt(), "DA12305.DBF"));
    std::vector<Error> alerts;
    h.rt().error_handler = [&](const Error& e) {
      alerts.push_back(e);
      other.reset();  // the other copy ends while the alert is up
      return ErrorAction::Retry;
    };
    ASSERT_TRUE(build_entry_indexes(h.rt())) << held;
    ASSERT_EQ(alerts.size(), 1u) << held;
    EXPECT_EQ(alerts[0].kind, ErrorKind::InUse) << held;
    EXPECT_TRUE(alerts[0].can_retry) << held;
    EXPECT_NE(alerts[0].message().find(held), std::string::npos) << alerts[0].message();
    table::WorkArea& area = h.rt().tables.area();
    EXPECT_EQ(area.index_count(), 1u);
    EXPECT_EQ(area.controlling()->expression(), "orcamento+composicao") << held;
    h.rt().error_handler = nullptr;
  }
}

}  // namespace
}  // namespace lb::data
