// The listing's spreadsheet through the whole program: LISTAGEM_<n>.XLSX is
// written beside the PDF (none with LUMBRAVE_DOCUMENT=DOC), replaces an older
// one of any case, and every way it can fail is one line on row 20 while the
// listing goes on; a stop signal leaves no half file and no older spreadsheet
// beside a newer relat1.DOC. The contents are checked by independent readers
// in tests/interop.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/platform/file_writes.h"
#include "tests/interop/fixtures/fault_support.h"
#include "tests/scenario/report_fixture.h"
#include "tests/support/other_process_lock.h"
#include "tests/support/program_harness.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::budget_lines;
using testing::ProgramHarness;

const std::string kFile = "DA12345.DBF";
const std::string kPdf = "LISTAGEM_A12345.PDF";
const std::string kXlsx = "LISTAGEM_A12345.XLSX";

struct XlsxRun {
  ProgramHarness h;
  std::vector<std::string> names;  // what was handed over
  std::set<std::string> at_hand_off;  // the folder then

  explicit XlsxRun(int lines = 3) {
    testing::write_proposal(h.dir().file(kFile), budget_lines("A12345", "01", lines));
    h.rt().open_document = [this](const std::string& name) {
      names.push_back(name);
      at_hand_off = folder();
      return platform::OpenResult{platform::OpenOutcome::Opened, "test opener"};
    };
  }
  void list(const std::function<void()>& before_s = {}) {
    testing::list_report(h, "A12345", before_s);
  }
  std::set<std::string> folder() { return interop::folder_names(h.dir().path()); }
  bool is_xlsx(const std::string& name) { return h.dir().read(name).substr(0, 2) == "PK"; }
};

const std::set<std::string> kAfterListing = {kFile, "CORES.MEM", "indice.ntx", "relat1.DOC"};

std::set<std::string> plus(std::set<std::string> names, std::initializer_list<std::string> more) {
  names.insert(more);
  return names;
}

std::string trimmed_right(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

TEST(ListingXlsx, WrittenBesideThePdfUnlessTheSettingAsksForTheDocument) {
  struct Case {
    const char* setting;
    bool sheet;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"PDF", true}, Case{"DOC", false}, Case{"doc", false}}) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    testing::EnvVar env("LUMBRAVE_DOCUMENT", c.setting);
    XlsxRun run;
    run.h.dir().write(kXlsx, "an older listing's");
    run.list();
    EXPECT_FALSE(run.h.run_main());
    ASSERT_EQ(run.names.size(), 1u);
    // Without a spreadsheet the older one goes: it would contradict relat1.DOC.
    if (c.sheet) {
      EXPECT_EQ(run.at_hand_off, plus(kAfterListing, {kPdf, kXlsx}));
      EXPECT_TRUE(run.is_xlsx(kXlsx));
    } else {
      EXPECT_EQ(run.at_hand_off, kAfterListing);
    }
  }
}

TEST(ListingXlsx, AnExistingSpreadsheetOfAnyCaseIsReplaced) {
  XlsxRun run;
  run.h.dir().write("listagem_a12345.xlsx", "old");
  run.list();
  EXPECT_FALSE(run.h.run_main());
  EXPECT_EQ(run.folder(), plus(kAfterListing, {kPdf, "listagem_a12345.xlsx"}));
  EXPECT_TRUE(run.is_xlsx("listagem_a12345.xlsx"));
}

// Each way the spreadsheet cannot be written: row 20 says why in one line,
// the PDF is made and handed over all the same, no temporary file stays,
// and an older spreadsheet, which no longer shows the listing, is removed
// unless another program holds it. (A full disk: tests/interop.)
TEST(ListingXlsx, WithoutASpreadsheetRowTwentySaysWhyAndTheListingGoesOn) {
  struct Case {
    const char* name;
    int err;
    bool held;
    const char* message;
  };
  const Case cases[] = {
      {"the folder refuses new files", EACCES, false,
       "Sem planilha LISTAGEM_A12345.XLSX (pasta sem permissão de gravação)"},
      {"a read-only disk", EROFS, false, "Sem planilha LISTAGEM_A12345.XLSX (disco somente de leitura)"},
      {"another program holds the spreadsheet", 0, true,
       "Sem planilha LISTAGEM_A12345.XLSX (em uso por outro programa)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XlsxRun run;
    run.h.dir().write(kXlsx, "old sheet");
    std::optional<testing::OtherProcessHolding> holder;
    if (c.held) {
      holder.emplace(run.h.dir().file(kXlsx), testing::LockKind::Both);
      ASSERT_TRUE(holder->held());
    }
    // The spreadsheet's temporary file is the first that is made.
    run.list([&] {
      if (c.err) platform::inject_file_fault(platform::FileFault::Create, c.err, 1);
    });
    EXPECT_FALSE(run.h.run_main()) << "the message waits for a key";
    platform::clear_file_faults();
    EXPECT_EQ(run.names, std::vector<std::string>{kPdf}) << "the PDF is handed over all the same";
    EXPECT_EQ(trimmed_right(run.h.text_at(20, 3, 73)), c.message);
    if (c.held) {
      EXPECT_EQ(run.h.dir().read(kXlsx), "old sheet");
      EXPECT_EQ(run.folder(), plus(kAfterListing, {kPdf, kXlsx}));
    } else {
      EXPECT_EQ(run.folder(), plus(kAfterListing, {kPdf}));
    }
  }
}

// A stop signal while the listing is written, and one that comes once the
// print file is closed (at the clock's reading for the spreadsheet's date:
// the spreadsheet is then put together, and takes no name): the old
// relat1.DOC and the old spreadsheet stay as they were, with no half file
// and no temporary file beside them.
TEST(ListingXlsx, StopSignalLeavesTheOldDocumentAndSpreadsheetTogether) {
  struct Case {
    const char* name;
    int lines;
    bool after_printing;  // else at the third page header
  };
  for (const Case& c : {Case{"while the listing is written", 54 * 30, false}, Case{"once it is written", 54, true}}) {
    SCOPED_TRACE(c.name);
    XlsxRun run(c.lines);
    run.h.dir().write("relat1.DOC", "previous listing");
    run.h.dir().write(kXlsx, "previous sheet");
    int headers = 0;
    bool printed = false, requested = false;
    run.h.clock().on_read = [&] {
      const bool printing = run.h.rt().device.printing();
      printed = printed || printing;
      const bool now = c.after_printing ? printed && !printing : printing && ++headers == 3;
      if (now && !requested) {
        requested = true;
        run.h.terminal().request_stop(SIGTERM);
      }
    };
    run.list();
    ASSERT_TRUE(run.h.run_main());
    run.h.clock().on_read = nullptr;
    EXPECT_TRUE(requested);
    EXPECT_EQ(run.h.exit_status(), 128 + SIGTERM);
    EXPECT_TRUE(run.names.empty());
    EXPECT_EQ(run.h.dir().read("relat1.DOC"), "previous listing");
    EXPECT_EQ(run.h.dir().read(kXlsx), "previous sheet");
    EXPECT_EQ(run.folder(), plus({kFile, "CORES.MEM", "indice.ntx", "relat1.DOC"}, {kXlsx}));
  }
}

}  // namespace
}  // namespace lb
