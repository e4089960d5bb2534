// The listing's spreadsheet checked by readers no one here wrote, against
// the listing the same run printed: openpyxl for what the file stores,
// LibreOffice Calc (one headless run for every book, each sheet to a CSV)
// for what a spreadsheet shows, cent for cent, and unzip -t and xlsx2csv for
// the file's soundness. Books of the listing's break cases, a description
// field, budgets continued on further sheets, the preview's groups, and a
// 100,000-line proposal. Then the library's own failures: a full disk and a
// read-only folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reports/listing_xlsx.h"
#include "runtime/platform/files.h"
#include "runtime/table/dbf_table.h"
#include "runtime/text/cp437.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/interop/fixtures/fault_support.h"
#include "tests/scenario/report_fixture.h"
#include "tests/support/program_harness.h"
#include "tests/support/scratch_dir.h"

namespace lb::interop {
namespace {

using testing::BudgetLine;
using testing::budget_lines;

std::vector<BudgetLine> concat(std::initializer_list<std::vector<BudgetLine>> parts) {
  std::vector<BudgetLine> out;
  for (const auto& p : parts) testing::append(out, p);
  return out;
}

// Lines of three rates and a fourth, so the preview has three groups and a
// rate in none; prices whose products need the truncation.
std::vector<BudgetLine> four_rates() {
  auto lines = concat({budget_lines("A12345", "01", 4, 1, 10.37, 25.5), budget_lines("A12345", "02", 3, 5, 3.33, 0),
                       budget_lines("B00001", "01", 5, 1, 1234.57, 30), budget_lines("B00001", "03", 2, 6, 0.07, 12.25)});
  for (size_t i = 0; i < lines.size(); ++i) lines[i].quantidade = 1.37 * static_cast<double>(i + 1);
  return lines;
}

struct Book {
  Book(std::string n, std::vector<BudgetLine> l, bool d = false, uint32_t rows = 0, std::string g = {})
      : name(std::move(n)), lines(std::move(l)), description(d), rows_per_sheet(rows), generated(std::move(g)) {}
  std::string name;
  std::vector<BudgetLine> lines;
  bool description;
  uint32_t rows_per_sheet;  // 0: the format's own
  std::string generated;    // mkproposal --generate N instead of `lines`
};

std::vector<Book> books() {
  return {
      {"no_visible_record", [] {
         auto l = budget_lines("A12345", "01", 2);
         for (auto& x : l) x.deleted = true;
         return l;
       }()},
      {"one_budget_one_category", budget_lines("A12345", "01", 3)},
      {"two_budgets",
       concat({budget_lines("A12345", "01", 2), budget_lines("A12345", "02", 1, 3), budget_lines("B00001", "01", 2)})},
      {"page_full_at_budget_break", concat({budget_lines("A12345", "01", 54), budget_lines("B00001", "01", 2)})},
      {"page_full_at_category_break", concat({budget_lines("A12345", "01", 54), budget_lines("A12345", "02", 2, 55)})},
      {"last_line_on_row_61", budget_lines("A12345", "01", 54)},
      {"four_rates", four_rates(), true},
      // 20 rows a sheet: the budgets go on to "<budget> (2)" and "(3)", a
      // category and a budget total reaching across sheets.
      {"continued", concat({budget_lines("A12345", "01", 25), budget_lines("A12345", "02", 12, 26),
                            budget_lines("B00001", "01", 18)}),
       false, 20},
      {"hundred_thousand", {}, false, 0, "100000"},
  };
}

// A description for line `i`, with letters of code page 437 beyond ASCII.
std::string description_of(size_t i) {
  return "Concreto armado, f\x93rma e a\x87o n\xa7 " + std::to_string(i + 1);
}

// What one run of the program left: the listing, the spreadsheet, the
// preview's total lines; all copied into the suite's folder as <name>.*.
struct Made {
  std::string listing, xlsx, preview, descriptions;
  bool description = false;
};

class ListingXlsxReaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = new testing::ScratchDir;
    made_ = new std::map<std::string, Made>;
    for (const Book& b : books()) make(b);
  }
  static void TearDownTestSuite() {
    delete made_;
    delete out_;
    made_ = nullptr;
    out_ = nullptr;
  }

  static void make(const Book& b) {
    SCOPED_TRACE(b.name);
    testing::ProgramHarness h;
    const std::string table = h.dir().file("DA12345.DBF");
    if (!b.generated.empty()) {
      ASSERT_EQ(run_command({built_tool("mkproposal"), table, "--generate", b.generated, "--rates", "3"}).status, 0);
    } else if (b.description) {
      testing::write_proposal(table, b.lines, {}, description_of);
    } else {
      testing::write_proposal(table, b.lines);
    }
    h.rt().open_document = [](const std::string&) {
      return platform::OpenResult{platform::OpenOutcome::Opened, "test opener"};
    };
    reports::set_sheet_rows_for_tests(b.rows_per_sheet);
    testing::choose(h, 'R', "A12345");
    h.key('S');
    testing::choose(h, 'P', "A12345");
    EXPECT_FALSE(h.run_main()) << "the preview waits for its key";
    reports::set_sheet_rows_for_tests(0);
    Made m;
    m.description = b.description;
    m.listing = out_->file(b.name + ".DOC");
    m.xlsx = out_->file(b.name + ".xlsx");
    m.preview = out_->file(b.name + ".preview");
    std::filesystem::copy_file(h.dir().file("relat1.DOC"), m.listing);
    std::filesystem::copy_file(h.dir().file("LISTAGEM_A12345.XLSX"), m.xlsx);
    std::string preview;
    for (int r = 13; r <= 18; ++r) preview += h.text_at(r, 20, 52) + "\n";
    std::ofstream(m.preview) << preview;
    if (b.description) {
      m.descriptions = out_->file(b.name + ".descriptions");
      std::string all;
      for (size_t i = 0; i < b.lines.size(); ++i) all += text::cp437_to_utf8(description_of(i)) + "\n";
      std::ofstream(m.descriptions) << all;
    }
    (*made_)[b.name] = m;
  }

  static std::vector<std::string> check_words(const Made& m) {
    std::vector<std::string> words = {system_python(),     std::string(LUMBRAVE_SOURCE_DIR) +
                                                               "/tests/interop/fixtures/xlsx_listing_check.py",
                                      m.listing,           m.xlsx,
                                      "--number",          "A12345",
                                      "--preview",         m.preview,
                                      "--created",         "2026-12-20 14:05"};
    if (m.description) {
      words.push_back("--description");
      words.push_back("--descriptions");
      words.push_back(m.descriptions);
    }
    return words;
  }

  static testing::ScratchDir* out_;
  static std::map<std::string, Made>* made_;
};

testing::ScratchDir* ListingXlsxReaders::out_ = nullptr;
std::map<std::string, Made>* ListingXlsxReaders::made_ = nullptr;

bool have_python_module(const char* module) {
  return run_command({system_python(), "-c", std::string("import ") + module}).status == 0;
}

TEST_F(ListingXlsxReaders, OpenpyxlReadsTheListingsFiguresFormulasAndSettings) {
  if (!have_python_module("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
  for (const auto& [name, m] : *made_) {
    if (name == "hundred_thousand") continue;  // its figures: LibreOffice's test
    SCOPED_TRACE(name);
    const CommandResult r = run_command(check_words(m), true);
    EXPECT_EQ(r.status, 0) << r.out;
  }
}

TEST_F(ListingXlsxReaders, TheFileIsASoundZipThatXlsx2csvReads) {
  for (const auto& [name, m] : *made_) {
    SCOPED_TRACE(name);
    const CommandResult t = run_command({"unzip", "-tq", m.xlsx}, true);
    EXPECT_EQ(t.status, 0) << t.out;
    if (name == "hundred_thousand" || run_command({"sh", "-c", "command -v xlsx2csv"}).status != 0) continue;
    const CommandResult c = run_command({"xlsx2csv", "--all", m.xlsx}, true);
    EXPECT_EQ(c.status, 0) << c.out.substr(0, 500);
    EXPECT_NE(c.out.find("TOTAL GERAL"), std::string::npos) << c.out.substr(0, 500);
  }
}

// One LibreOffice run converts every sheet of every book; the figures it
// shows are the listing's, cent for cent.
TEST_F(ListingXlsxReaders, LibreOfficeShowsTheListingsFiguresCentForCent) {
  if (run_command({"sh", "-c", "command -v soffice"}).status != 0)
    GTEST_SKIP() << "LibreOffice Calc is not installed (Debian package libreoffice-calc-nogui)";
  const std::string csv = out_->file("csv");
  const std::string profile = out_->file("profile");
  std::filesystem::create_directory(csv);
  std::vector<std::string> words = {"env",
                                    "HOME=" + out_->path(),
                                    "LC_ALL=C.UTF-8",
                                    "soffice",
                                    "-env:UserInstallation=file://" + profile,
                                    "--headless",
                                    "--norestore",
                                    "--convert-to",
                                    "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                                    "--outdir",
                                    csv};
  for (const auto& [name, m] : *made_) words.push_back(m.xlsx);
  const CommandResult r = run_command(words, true);
  ASSERT_EQ(r.status, 0) << r.out;
  for (const auto& [name, m] : *made_) {
    SCOPED_TRACE(name);
    std::vector<std::string> check = check_words(m);
    check.push_back("--csv");
    check.push_back(csv);
    check.push_back("--quick");  // the stored settings: openpyxl's test
    const CommandResult c = run_command(check, true);
    EXPECT_EQ(c.status, 0) << c.out;
  }
}

// The library's own failures, where the disk refuses the file: a full disk
// and a read-only one. Nothing is left under the name or a temporary one,
// and an older spreadsheet stays as it was.
TEST(ListingXlsxDisk, AFullOrReadOnlyDiskFailsWithItsReasonAndLeavesTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can mount the small tmpfs that plays the disk";
  struct Case {
    const char* name;
    bool read_only;
    const char* reason;
  };
  for (const Case& c : {Case{"full", false, "disco cheio"}, Case{"read-only", true, "disco somente de leitura"}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    const std::string disk = dir.file("disk");
    ScopedTmpfs fs(disk, 256 * 1024);
    if (!fs.mounted()) GTEST_SKIP() << fs.why();
    { std::ofstream(disk + "/LISTAGEM_A12345.XLSX") << "old sheet"; }
    testing::CurrentDir cwd(disk);
    reports::ListingSheets sheets({"A12345", "lumbrave", false});
    // Lines whose texts do not repeat, so the file does not shrink to nothing.
    for (int i = 0; i < 3000; ++i) {
      const std::string seq = std::to_string(i * 7919 % 10007), comp = std::to_string(i * 104729 % 1000003);
      sheets.line({"A12345", seq, comp, {}, "M2", 1.0 + i, 25.5, 3.0 * i, 1.5 * i, 0.5 * i, 2.0 * i});
    }
    reports::CentSum total;
    total.add(7.0);
    sheets.category_total(total);
    sheets.budget_total(total);
    sheets.grand_total(total);
    if (c.read_only) {
      ASSERT_TRUE(fs.make_read_only()) << fs.why();
    } else {
      fill_leaving(disk, 16 * 1024);
    }
    const auto names = folder_names(disk);
    std::string name;
    const Status s = reports::LISTAGEM_XLSX(sheets, "A12345", {}, name);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(reports::sheet_failure_reason(s.error()), c.reason) << s.error().message();
    EXPECT_EQ(folder_names(disk), names) << "a temporary file was left behind";
    EXPECT_EQ(testing::read_file(disk + "/LISTAGEM_A12345.XLSX"), "old sheet");
  }
}

}  // namespace
}  // namespace lb::interop
