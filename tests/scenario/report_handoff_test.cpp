// The listing's hand-off through a power cut: the print file is synced
// before it takes the name relat1.DOC, by a rename over the old document (no
// unlink first), and the folder is synced after; at every write, sync,
// rename and removal of the run, relat1.DOC is the old listing or the new
// one, whole.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runtime/platform/file_writes.h"
#include "tests/scenario/report_fixture.h"
#include "tests/support/program_harness.h"

namespace lb {
namespace {

TEST(ListingDurableHandOff, TheDocumentIsOldOrNewAtEveryStepAndSyncedBeforeItsName) {
  testing::ProgramHarness h;
  testing::write_proposal(h.dir().file("DA12345.DBF"), testing::budget_lines("A12345", "01", 40));
  h.dir().write("relat1.DOC", "previous listing");
  h.rt().open_document = [](const std::string&) {
    return platform::OpenResult{platform::OpenOutcome::Opened, "test opener"};
  };
  std::mutex lock;  // the print file's writer thread writes too
  std::vector<std::string> events;
  std::set<std::string> seen;  // relat1.DOC as each event found it
  platform::set_file_trace([&](const std::string& e) {
    std::lock_guard held(lock);
    events.push_back(e);
    seen.insert(h.dir().exists("relat1.DOC") ? h.dir().read("relat1.DOC") : std::string("<none>"));
  });
  testing::choose(h, 'R', "A12345");
  h.key('S');
  EXPECT_FALSE(h.run_main());
  platform::set_file_trace({});

  const std::string listing = h.dir().read("relat1.DOC");
  ASSERT_NE(listing.find("TOTAL GERAL :"), std::string::npos);
  for (const std::string& doc : seen)
    EXPECT_TRUE(doc == "previous listing" || doc == listing) << "relat1.DOC was neither: " << doc.substr(0, 80);
  EXPECT_EQ(seen.count("previous listing"), 1u);

  std::string all;
  for (const std::string& e : events) all += e + "\n";
  auto at = [&](const std::string& e, size_t from = 0) {
    for (size_t i = from; i < events.size(); ++i)
      if (events[i] == e || (e.back() == ' ' && events[i].rfind(e, 0) == 0)) return i;
    return events.size();
  };
  const size_t synced = at("sync relat1.TXT");
  const size_t renamed = at("rename relat1.TXT relat1.DOC");
  ASSERT_LT(renamed, events.size()) << all;
  EXPECT_LT(synced, renamed) << "the listing's bytes are on the disk before it takes the name\n" << all;
  EXPECT_LT(at("sync-folder ", renamed), events.size()) << all;
  EXPECT_EQ(at("remove relat1.DOC"), events.size()) << "never an unlink of the old document\n" << all;
}

// The terminal is given back to the system only when an opener is started:
// a hand-off that runs nothing (no desktop) leaves the screen in place.
TEST(ListingHandOff, TheTerminalIsSuspendedOnlyWhenAnOpenerRuns) {
  struct Case {
    bool runs;
    platform::OpenOutcome outcome;
    int suspends;
  };
  for (const Case c : {Case{true, platform::OpenOutcome::Opened, 1}, Case{false, platform::OpenOutcome::NoDisplay, 0}}) {
    testing::ProgramHarness h;
    testing::write_proposal(h.dir().file("DA12345.DBF"), testing::budget_lines("A12345", "01", 5));
    h.rt().document_opener_runs = [&](const std::string&) { return c.runs; };
    h.rt().open_document = [&](const std::string&) { return platform::OpenResult{c.outcome, "test opener"}; };
    testing::choose(h, 'R', "A12345");
    h.key('S');
    EXPECT_FALSE(h.run_main());
    EXPECT_EQ(h.terminal().suspends(), c.suspends) << "opener runs: " << c.runs;
    EXPECT_TRUE(h.dir().exists("relat1.DOC"));
  }
}

}  // namespace
}  // namespace lb
