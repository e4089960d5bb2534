// The listing's PDF through the whole program: which document is handed
// over (the PDF, or relat1.DOC with LUMBRAVE_DOCUMENT=DOC), the progress
// line, every way the PDF can fail, and stop signals while the listing or
// the PDF is written: relat1.DOC is handed over instead and nothing is left
// half written under any name.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
const std::string kXlsx = "LISTAGEM_A12345.XLSX";  // written before the PDF

// A run whose opener keeps the names it was handed and relat1.DOC as it was then.
struct PdfRun {
  ProgramHarness h;
  std::vector<std::string> names;
  std::vector<std::string> handed;  // contents of what was handed over
  std::string listing;

  explicit PdfRun(int lines = 3) {
    testing::write_proposal(h.dir().file(kFile), budget_lines("A12345", "01", lines));
    h.rt().open_document = [this](const std::string& name) {
      names.push_back(name);
      handed.push_back(h.dir().read(name));
      listing = h.dir().read("relat1.DOC");
      return platform::OpenResult{platform::OpenOutcome::Opened, "test opener"};
    };
  }
  // R, the number, S; `before_s` (a hot key) runs at the confirmation prompt.
  void list(const std::function<void()>& before_s = {}) {
    testing::list_report(h, "A12345", before_s);
  }
  std::set<std::string> names_in_folder() { return interop::folder_names(h.dir().path()); }
};

const std::set<std::string> kAfterListing = {kFile, "CORES.MEM", "indice.ntx", "relat1.DOC"};

std::string trimmed_right(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::set<std::string> plus(std::set<std::string> names, const std::string& more) {
  names.insert(more);
  return names;
}

TEST(ListingPdf, ThePdfIsHandedOverUnlessTheSettingAsksForTheDocument) {
  struct Case {
    const char* setting;  // LUMBRAVE_DOCUMENT, or null
    std::string handed;
  };
  const Case cases[] = {{nullptr, kPdf},        {"PDF", kPdf}, {"pdf", kPdf}, {"DOC", "relat1.DOC"},
                        {"doc", "relat1.DOC"}, {"DOC ", kPdf},
                        {"DOC ", kPdf}};  // the next run of the same process says it again
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    testing::EnvVar env("LUMBRAVE_DOCUMENT", c.setting);
    PdfRun run;
    run.h.dir().write(kPdf, "a PDF of an older listing");  // never left beside a newer relat1.DOC
    run.list();
    EXPECT_FALSE(run.h.run_main());
    ASSERT_EQ(run.names, std::vector<std::string>{c.handed});
    // A value not understood is the PDF, and row 20 says so.
    const bool unknown = c.setting && std::string(c.setting) == "DOC ";
    if (unknown) {
      EXPECT_EQ(trimmed_right(run.h.text_at(20, 3, 73)), "LUMBRAVE_DOCUMENT=DOC  não é DOC nem PDF: vale PDF");
    } else {
      EXPECT_EQ(run.h.row(20).find("LUMBRAVE_DOCUMENT"), std::string::npos);
    }
    EXPECT_EQ(run.listing.substr(0, 4), "\r\n  ") << "relat1.DOC is the listing, byte for byte as before";
    if (c.handed == kPdf) {
      EXPECT_EQ(run.handed[0].substr(0, 5), "%PDF-");
      EXPECT_EQ(run.names_in_folder(), plus(plus(kAfterListing, kXlsx), kPdf));
    } else {
      EXPECT_EQ(run.handed[0], run.listing);
      EXPECT_EQ(run.names_in_folder(), kAfterListing) << "no PDF is made";
    }
  }
}

TEST(ListingPdf, AnExistingPdfOfAnyCaseIsReplaced) {
  PdfRun run;
  run.h.dir().write("listagem_a12345.pdf", "old");
  run.list();
  EXPECT_FALSE(run.h.run_main());
  ASSERT_EQ(run.names, std::vector<std::string>{"listagem_a12345.pdf"});
  EXPECT_EQ(run.handed[0].substr(0, 5), "%PDF-");
  EXPECT_EQ(run.names_in_folder(), plus(plus(kAfterListing, kXlsx), "listagem_a12345.pdf"));
}

// Each way the PDF cannot be written: relat1.DOC is handed over, row 20
// says why in one line, no temporary file stays, and an older PDF, which no
// longer shows the listing, is removed unless another program holds it.
TEST(ListingPdf, WithoutAPdfTheDocumentIsHandedOverAndRowTwentySaysWhy) {
  struct Case {
    const char* name;
    platform::FileFault fault;
    int err;
    int skip;
    bool held;
    const char* message;
  };
  // The first temporary file made is the spreadsheet's, the second the PDF's.
  const Case cases[] = {
      {"the folder refuses new files", platform::FileFault::Create, EACCES, 1, false,
       "Sem PDF (pasta sem permissão de gravação): a listagem está em relat1.DOC"},
      {"the old PDF is immutable", platform::FileFault::Rename, EPERM, 1, false,
       "Sem PDF (PDF anterior protegido): a listagem está em relat1.DOC"},
      {"a read-only disk", platform::FileFault::Create, EROFS, 1, false,
       "Sem PDF (disco somente de leitura): a listagem está em relat1.DOC"},
      // The first write is the print file's; the second the PDF's.
      {"the disk fills while the PDF is written", platform::FileFault::Write, ENOSPC, 1, false,
       "Sem PDF (disco cheio): a listagem está em relat1.DOC"},
      {"another program holds the PDF", platform::FileFault::Write, 0, 0, true,
       "Sem PDF (em uso por outro programa): a listagem está em relat1.DOC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfRun run;
    run.h.dir().write(kPdf, "old pdf");
    std::optional<testing::OtherProcessHolding> holder;
    if (c.held) {
      holder.emplace(run.h.dir().file(kPdf), testing::LockKind::Both);
      ASSERT_TRUE(holder->held());
    }
    run.list([&] {
      if (c.err) platform::inject_file_fault(c.fault, c.err, 1, c.skip);
    });
    EXPECT_FALSE(run.h.run_main()) << "the message waits for a key";
    platform::clear_file_faults();
    EXPECT_EQ(run.names, std::vector<std::string>{"relat1.DOC"});
    EXPECT_EQ(run.listing.substr(0, 4), "\r\n  ");
    EXPECT_EQ(trimmed_right(run.h.text_at(20, 3, 73)), c.message);
    if (c.held) {
      EXPECT_EQ(run.h.dir().read(kPdf), "old pdf");
      EXPECT_EQ(run.names_in_folder(), plus(plus(kAfterListing, kXlsx), kPdf));
    } else {
      EXPECT_EQ(run.names_in_folder(), plus(kAfterListing, kXlsx));
    }
  }
}

// The progress line while the PDF is written: "Gerando PDF: página N de M"
// at (20,34), first after a quarter of a second, then at most four times a
// second, and gone before the PDF is handed over.
TEST(ListingPdf, ProgressIsShownAtMostFourTimesASecond) {
  PdfRun run(54 * 30);
  struct Shown {
    double at;
    std::string text;
  };
  std::vector<Shown> shown;
  double now = 0;  // the clock's reading, kept here: the hook cannot read the clock
  run.h.clock().on_read = [&] {
    run.h.clock().advance(0.05);
    now += 0.05;
    const std::string text = trimmed_right(run.h.text_at(20, 34, 40));
    if (text.rfind("Gerando PDF", 0) == 0 && (shown.empty() || shown.back().text != text)) shown.push_back({now, text});
  };
  std::string at_hand_off;
  run.h.rt().open_document = [&](const std::string&) {
    at_hand_off = trimmed_right(run.h.text_at(20, 34, 40));
    return platform::OpenResult{platform::OpenOutcome::Opened, "test opener"};
  };
  run.list();
  EXPECT_FALSE(run.h.run_main());
  run.h.clock().on_read = nullptr;
  ASSERT_GE(shown.size(), 3u);
  long last_page = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    long page = 0, pages = 0;
    ASSERT_EQ(std::sscanf(shown[i].text.c_str(), "Gerando PDF: página %ld de %ld", &page, &pages), 2) << shown[i].text;
    EXPECT_EQ(pages, 31);
    EXPECT_GT(page, last_page);
    last_page = page;
    if (i > 0) {
      EXPECT_GE(shown[i].at - shown[i - 1].at, 0.25 - 1e-9) << shown[i].text;
    }
  }
  EXPECT_GT(std::stol(shown[0].text.substr(20)), 1) << "the first update waits a quarter of a second";
  EXPECT_EQ(at_hand_off, "");
}

// A stop signal while the PDF is written: the run ends with 128 + the
// signal, relat1.DOC holds the whole listing, no PDF (an older one
// included) and no temporary file are left, and nothing is handed over.
TEST(ListingPdf, StopSignalWhileThePdfIsWrittenLeavesNoPdf) {
  PdfRun run(54 * 30);
  run.h.dir().write(kPdf, "a PDF of an older listing");
  run.h.clock().on_read = [&] {
    run.h.clock().advance(0.05);
    if (run.h.text_at(20, 34, 11) == "Gerando PDF") run.h.terminal().request_stop(SIGINT);
  };
  run.list();
  ASSERT_TRUE(run.h.run_main());
  run.h.clock().on_read = nullptr;
  EXPECT_EQ(run.h.exit_status(), 128 + SIGINT);
  EXPECT_TRUE(run.names.empty());
  EXPECT_EQ(run.names_in_folder(), plus(kAfterListing, kXlsx)) << "the spreadsheet was put in place before relat1.DOC";
  const std::string doc = run.h.dir().read("relat1.DOC");
  EXPECT_NE(doc.rfind("TOTAL GERAL :"), std::string::npos) << "relat1.DOC is the whole listing";
}

// A stop signal while the listing is written: the half print file is
// removed and the previous relat1.DOC stays as it was.
TEST(ListingPdf, StopSignalWhileTheListingIsWrittenRemovesTheHalfPrintFile) {
  PdfRun run(54 * 30);
  run.h.dir().write("relat1.DOC", "previous listing");
  int headers = 0;  // each page header reads the date
  run.h.clock().on_read = [&] {
    if (run.h.rt().device.printing() && ++headers == 3) run.h.terminal().request_stop(SIGTERM);
  };
  run.list();
  ASSERT_TRUE(run.h.run_main());
  run.h.clock().on_read = nullptr;
  EXPECT_EQ(run.h.exit_status(), 128 + SIGTERM);
  EXPECT_TRUE(run.names.empty());
  EXPECT_EQ(run.h.dir().read("relat1.DOC"), "previous listing");
  EXPECT_EQ(run.names_in_folder(), kAfterListing);
}

}  // namespace
}  // namespace lb
