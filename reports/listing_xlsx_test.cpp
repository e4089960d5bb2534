/*
 * Checks how texts become valid sheet names and quoted references, and that a book with more
 * sheets than the process may have open files is still written whole. The second test lowers the
 * limit of the whole process, so it has to put it back for whatever runs after it.
 */
#include "reports/listing_xlsx.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/sheet/xlsx_book.h"
#include "tests/support/scratch_dir.h"

namespace lb::reports {
namespace {

TEST(SheetNames, ForbiddenCharactersLongNamesAndQuotedReferences) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"A12345", "A12345"},
      {"A1/23:4", "A1_23_4"},
      {"[x]*?\\", "_x____"},
      {"'quoted'", "quoted"},
      {"'", "_"},
      {std::string(40, 'B'), std::string(31, 'B')},
      {"Or\xc3\xa7" + std::string(30, 'x'), "Or\xc3\xa7" + std::string(28, 'x')},  // characters, not bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(sheet::sheet_name_from(c.in), c.out);
    EXPECT_TRUE(sheet::valid_sheet_name(sheet::sheet_name_from(c.in)));
  }
  // Columns and rows are counted from 0 going in: column 9 is J, rows 1 to 40 become 2 to 41, and
  // column 27 is AB.
  EXPECT_EQ(sheet::range_ref("O'Brien 1", 9, 1, 40), "'O''Brien 1'!J2:J41");
  EXPECT_EQ(sheet::range_ref("", 27, 0, 0), "AB1:AB1");
  EXPECT_EQ(sheet::cell_ref("B00001", 7, 56), "'B00001'!H57");
}

// Every budget's sheet keeps a temporary file open until the book is
// written: more budgets than the limit on open files allows at start still
// make a whole file, and the limit is put back afterwards.
TEST(ListingSheets, MoreBudgetsThanOpenFilesAtStart) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  if (before.rlim_max < 4096) GTEST_SKIP() << "the hard limit on open files is " << before.rlim_max;
  rlimit low = before;
  // Only the soft limit goes down, so the process may raise it again up to the hard one.
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  testing::ScratchDir dir;
  Status written;
  {
    ListingSheets sheets({"A12345", "lumbrave", false});
    CentSum one;
    one.add(1.0);
    for (int b = 0; b < 600; ++b) {
      char budget[16];
      std::snprintf(budget, sizeof budget, "B%05d", b);
      sheets.line({budget, "0001", "01.001.0001-0", {}, "M2", 1, 0, 1, 1, 0, 1});
      // The budget total closes the sheet, so it comes last; the next line then opens another.
      sheets.category_total(one);
      sheets.budget_total(one);
    }
    sheets.grand_total(one);
    const int fd = ::open(dir.file("book.xlsx").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    written = sheets.write_to(fd);
    ::close(fd);
  }
  rlimit after{};
  ::getrlimit(RLIMIT_NOFILE, &after);
  EXPECT_EQ(after.rlim_cur, 256u) << "the limit is put back";
  ::setrlimit(RLIMIT_NOFILE, &before);
  // Checked once the limit is back, as a failed ASSERT leaves the test at once.
  ASSERT_TRUE(written.ok()) << written.error().message();
  const std::string book = dir.read("book.xlsx");
  // Zip entry names are stored uncompressed, so the raw bytes can be searched.
  EXPECT_NE(book.find("xl/worksheets/sheet601.xml"), std::string::npos) << "Resumo and 600 budget sheets";
}

}  // namespace
}  // namespace lb::reports
