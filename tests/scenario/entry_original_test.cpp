// The agency's original kept beside the proposal: the copy made once, before
// the first write, byte for byte, told on row 20 and never written again;
// a folder where it cannot be made gets the alert (Retry, Default: on
// without a copy; Quit: nothing written).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/platform/file_writes.h"
#include "tests/interop/fixtures/fault_support.h"
#include "tests/scenario/entry_rig.h"

namespace lb {
namespace {

using testing::EntryRig;
using testing::Line;
namespace k = keys;

std::vector<Line> lines() {
  Line a;
  a.orcamento = "A12305";
  a.composicao = "01.001.0001-1";
  Line b = a;
  b.orcamento = "B00001";
  return {a, b};
}

// Price entry up to the composition prompt, the rate 20 offered (so BDIN
// is rewritten on every line).
void to_prompt(EntryRig& h) {
  h.open("A12305");
  h.number("20");
}

TEST(AgencyOriginal, CopiedOnceBeforeTheFirstWrite) {
  EntryRig h;
  h.proposal("DA12305.DBF", lines());
  to_prompt(h);
  h.run();
  EXPECT_EQ(h.text_at(20, 3, 41), "Original guardado em DA12305.ORIGINAL.DBF");
  EXPECT_EQ(h.dir().read("DA12305.ORIGINAL.DBF"), h.before()) << "byte for byte, as handed over";
  EXPECT_EQ(h.field(1, "BDIN"), "20.00") << "the rewrite went on";

  // Another run: the copy is there (here changed by hand) and stays as it is.
  EntryRig again;
  again.proposal("DA12305.DBF", lines());
  again.dir().write("da12305.original.dbf", "kept");
  to_prompt(again);
  again.run();
  EXPECT_EQ(again.dir().read("da12305.original.dbf"), "kept");
  EXPECT_FALSE(again.dir().exists("DA12305.ORIGINAL.DBF") &&
               again.dir().read("DA12305.ORIGINAL.DBF") != "kept");
  EXPECT_EQ(again.text_at(20, 3, 8), "░░░░░░░░") << "nothing told";
}

// The second cycle (back from the list, Enter at the proposal prompt)
// writes again and leaves the copy alone.
TEST(AgencyOriginal, LaterWritesLeaveTheCopyAlone) {
  EntryRig h;
  h.proposal("DA12305.DBF", lines());
  to_prompt(h);
  h.key(k::kEnter);  // the list
  h.key(k::kEsc);
  h.key(k::kEnter);  // the same proposal
  h.number("15");
  h.run();
  EXPECT_EQ(h.dir().read("DA12305.ORIGINAL.DBF"), h.before());
  EXPECT_EQ(h.field(1, "BDIN"), "15.00");
}

TEST(AgencyOriginal, AFolderWhereItCannotBeMade) {
  struct Case {
    const char* what;
    platform::FileFault fault;
    int err;
    size_t written;  // of a write cut short
  };
  const Case cases[] = {
      {"read-only folder", platform::FileFault::Create, EACCES, 0},
      {"full disk", platform::FileFault::Write, ENOSPC, 0},
      {"write cut short", platform::FileFault::Write, ENOSPC, 100},
      {"sync refused", platform::FileFault::Sync, EIO, 0},
  };
  for (const Case& c : cases) {
    for (ErrorAction second : {ErrorAction::Default, ErrorAction::Quit}) {
      SCOPED_TRACE(std::string(c.what) + (second == ErrorAction::Quit ? ", Quit" : ", Default"));
      EntryRig h;
      h.proposal("DA12305.DBF", lines());
      std::vector<Error> alerts;
      // Retry first (the fault comes twice), then the choice of the case.
      h.rt().error_handler = [&](const Error& e) {
        alerts.push_back(e);
        return alerts.size() == 1 ? ErrorAction::Retry : second;
      };
      constexpr int kFault = -100;
      h.rt().keyboard.set_hot_key(kFault, [&](const keys::HotKeyContext&) {
        platform::inject_file_fault(c.fault, c.err, 2, 0, c.written, platform::FaultThread::This);
      });
      h.open("A12305");
      h.key(kFault);
      h.number("20");
      const bool ended = h.run_main();
      platform::clear_file_faults();
      ASSERT_EQ(alerts.size(), 2u);
      EXPECT_TRUE(alerts[0].can_retry && alerts[0].can_default);
      EXPECT_NE(alerts[0].file.find("DA12305.ORIGINAL.DBF"), std::string::npos) << alerts[0].message();
      EXPECT_EQ(interop::folder_names(h.dir().path()).count("DA12305.ORIGINAL.DBF"), 0u);
      for (const std::string& name : interop::folder_names(h.dir().path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
      if (second == ErrorAction::Quit) {
        EXPECT_TRUE(ended);
        EXPECT_EQ(h.dir().read("DA12305.DBF"), h.before()) << "Quit writes nothing";
      } else {
        EXPECT_FALSE(ended);
        EXPECT_EQ(h.field(1, "BDIN"), "20.00") << "on without a copy";
      }
    }
  }
}

}  // namespace
}  // namespace lb
