// Tables written by our engine (created and appended by mkproposal, then
// updated in place) read by programs written by others: Debian's
// python3-dbfread, Perl's XBase, and the strict checker dbf_check.py.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/table/dbf_table.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb::interop {
namespace {

using table::DbfTable;

// A small agency file: quoted cells, a negative quantity and rate, a deleted
// row, numbers written with fewer decimals than their fields.
constexpr const char* kCsvWithFlagColumn =
    "deleted,ORCAMENTO,NORDEM,COMPOSICAO,UNIDADE,QUANTIDADE,VALOR,BDI,BDIN\n"
    ",A12305,0001,01.001.0001-0,M2,150,23.45,25,0\n"
    ",A12305,0002,01.002.0010-5,\"M3\",12.5,310.00,25.00,0\n"
    "*,A12305,0003,02.010.0003-1,UN,4,1520.75,25,15\n"
    ",B00107,0001,01.001.0001-0,M2,80.25,23.45,22.5,0\n"
    ",B00107,0002,03.100.0200-2,H,-3.25,0,22.5,-1.5\n";

// The same rows, the deleted one marked by a leading "*", CRLF line ends.
constexpr const char* kCsvWithStarMarker =
    "ORCAMENTO,NORDEM,COMPOSICAO,UNIDADE,QUANTIDADE,VALOR,BDI,BDIN\r\n"
    "A12305,0001,01.001.0001-0,M2,150,23.45,25,0\r\n"
    "A12305,0002,01.002.0010-5,M3,12.5,310.00,25.00,0\r\n"
    "*A12305,0003,02.010.0003-1,UN,4,1520.75,25,15\r\n"
    "B00107,0001,01.001.0001-0,M2,80.25,23.45,22.5,0\r\n"
    "B00107,0002,03.100.0200-2,H,-3.25,0,22.5,-1.5\r\n";

// What every reader must see, in the readers' common "recno|flag|values" form.
const std::vector<std::string> kAsWritten = {
    "1|.|A12305|0001|01.001.0001-0|M2|150.00|23.45|25.00|0.00",
    "2|.|A12305|0002|01.002.0010-5|M3|12.50|310.00|25.00|0.00",
    "3|*|A12305|0003|02.010.0003-1|UN|4.00|1520.75|25.00|15.00",
    "4|.|B00107|0001|01.001.0001-0|M2|80.25|23.45|22.50|0.00",
    "5|.|B00107|0002|03.100.0200-2|H|-3.25|0.00|22.50|-1.50",
};

// After pricing composition 01.001.0001-0 at 1234.56 in both budgets and
// giving every visible line of rate 25.00 the rate 20.75.
const std::vector<std::string> kAfterUpdates = {
    "1|.|A12305|0001|01.001.0001-0|M2|150.00|1234.56|25.00|20.75",
    "2|.|A12305|0002|01.002.0010-5|M3|12.50|310.00|25.00|20.75",
    "3|*|A12305|0003|02.010.0003-1|UN|4.00|1520.75|25.00|15.00",
    "4|.|B00107|0001|01.001.0001-0|M2|80.25|1234.56|22.50|0.00",
    "5|.|B00107|0002|03.100.0200-2|H|-3.25|0.00|22.50|-1.50",
};

// dbfread gives no record numbers and lists live records before deleted ones.
std::vector<std::string> as_dbfread_lists(const std::vector<std::string>& lines) {
  std::vector<std::string> live, deleted;
  for (const auto& l : lines) {
    const size_t bar = l.find('|');
    (l[bar + 1] == '*' ? deleted : live).push_back("?" + l.substr(bar));
  }
  live.insert(live.end(), deleted.begin(), deleted.end());
  return live;
}

class EngineWrittenTest : public ::testing::Test {
 protected:
  std::string make_table(const char* csv, const std::vector<std::string>& options = {}) {
    dir_.write("agency.csv", csv);
    const std::string out = dir_.file("DA12305.DBF");
    std::vector<std::string> cmd = {built_tool("mkproposal"), out, dir_.file("agency.csv")};
    cmd.insert(cmd.end(), options.begin(), options.end());
    const auto r = run_command(cmd, true);
    EXPECT_EQ(r.status, 0) << r.out;
    return out;
  }

  // Every available reader sees exactly `expected`; the checker finds no defect.
  void expect_all_readers_see(const std::string& path, const std::vector<std::string>& expected) {
    const auto check = run_command({system_python(), shared_tool("dbf_check.py"), path}, false);
    EXPECT_EQ(check.status, 0) << run_command({system_python(), shared_tool("dbf_check.py"), path}, true).out;
    EXPECT_EQ(lines_of(check.out), expected) << "dbf_check.py";

    std::string missing;
    if (const auto why = perl_xbase_missing(); !why.empty()) {
      missing += why + "; ";
    } else {
      const auto xbase = run_command({"perl", shared_tool("xbase_dump.pl"), path});
      EXPECT_EQ(xbase.status, 0);
      EXPECT_EQ(lines_of(xbase.out), expected) << "xbase_dump.pl";
    }
    if (const auto why = python_module_missing("dbfread"); !why.empty()) {
      missing += why + "; ";
    } else {
      const auto dbfread = run_command({system_python(), shared_tool("dbfread_dump.py"), path});
      EXPECT_EQ(dbfread.status, 0);
      EXPECT_EQ(lines_of(dbfread.out), as_dbfread_lists(expected)) << "dbfread_dump.py";
    }
    // The readers at hand have been compared; say which could not be.
    if (!missing.empty()) GTEST_SKIP() << missing;
  }

  void SetUp() override {
    if (!path_exists(built_tool("mkproposal"))) GTEST_SKIP() << "mkproposal is not built";
    if (python_module_missing("dbfread").size() && perl_xbase_missing().size())
      GTEST_SKIP() << "neither python3-dbfread nor libdbd-xbase-perl is installed";
    // The strict checker needs only the standard library.
  }

  testing::ScratchDir dir_;
};

TEST_F(EngineWrittenTest, CreatedAndAppendedTableReadsTheSameEverywhere) {
  for (const char* csv : {kCsvWithFlagColumn, kCsvWithStarMarker}) {
    SCOPED_TRACE(csv);
    const std::string path = make_table(csv);
    expect_all_readers_see(path, kAsWritten);
    ::unlink(path.c_str());
  }
}

TEST_F(EngineWrittenTest, InPlaceUpdatesOfPriceAndRateReadTheSameEverywhere) {
  const std::string path = make_table(kCsvWithFlagColumn);
  const std::string before = testing::read_file(path);
  {
    auto opened = DbfTable::open(path);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    DbfTable& t = *opened;
    const int composicao = t.field_index("COMPOSICAO"), valor = t.field_index("VALOR");
    const int bdi = t.field_index("BDI"), bdin = t.field_index("BDIN");
    for (uint32_t r = 1; r <= t.record_count(); ++r) {
      if (t.deleted(r)) continue;
      if (t.field_bytes(r, composicao) == "01.001.0001-0") {
        ASSERT_TRUE(t.put(r, valor, Number{1234.56, 14, 2}).ok());
      }
      if (t.number(r, bdi) == 25.0) {
        ASSERT_TRUE(t.put(r, bdin, Number{20.75, 6, 2}).ok());
      }
    }
    ASSERT_TRUE(t.close().ok());
  }
  expect_all_readers_see(path, kAfterUpdates);

  // Only the updated fields' bytes and the header's date moved.
  const std::string after = testing::read_file(path);
  ASSERT_EQ(after.size(), before.size());
  std::vector<size_t> moved;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) moved.push_back(i);
  const size_t header = 32 + 32 * 8 + 1, record = 1 + 6 + 4 + 13 + 6 + 14 + 14 + 6 + 6;
  const size_t valor_at = 1 + 6 + 4 + 13 + 6 + 14, bdin_at = valor_at + 14 + 6;
  for (size_t i : moved) {
    if (i >= 1 && i <= 3) continue;  // last update date
    ASSERT_GE(i, header) << "header byte " << i << " changed";
    const size_t in_record = (i - header) % record;
    EXPECT_TRUE((in_record >= valor_at && in_record < valor_at + 14) ||
                (in_record >= bdin_at && in_record < bdin_at + 6))
        << "byte " << in_record << " of record " << (i - header) / record + 1 << " changed";
  }
}

// Field widths from the command line, and extra agency fields the program
// never touches, reach the file as asked and read back everywhere.
TEST_F(EngineWrittenTest, ChosenWidthsAndExtraFields) {
  const std::string csv =
      "ORCAMENTO,NORDEM,COMPOSICAO,UNIDADE,QUANTIDADE,VALOR,BDI,BDIN,OBS,PESO\n"
      "A1230599,00001,01.001.0001-0,M2,150,23.4567,25,0,\"primeira, com virgula\",1.5\n"
      "*A1230599,00002,01.002.0010-5,M3,2,0.5,25,0,,\n";
  const std::string path = make_table(
      csv.c_str(), {"--orcamento", "8", "--nordem", "5", "--unidade", "3", "--quantidade", "10,3", "--valor", "18,4",
                    "--bdi", "5,1", "--bdin", "7,2", "--extra", "OBS:C:30", "--extra", "peso:N:8,3"});
  auto opened = DbfTable::open(path);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  struct Shape {
    const char* name;
    int width, decimals;
  };
  const Shape kShapes[] = {{"ORCAMENTO", 8, 0},   {"NORDEM", 5, 0}, {"COMPOSICAO", 13, 0}, {"UNIDADE", 3, 0},
                           {"QUANTIDADE", 10, 3}, {"VALOR", 18, 4}, {"BDI", 5, 1},         {"BDIN", 7, 2},
                           {"OBS", 30, 0},        {"PESO", 8, 3}};
  ASSERT_EQ(opened->fields().size(), std::size(kShapes));
  for (size_t i = 0; i < std::size(kShapes); ++i) {
    EXPECT_EQ(opened->fields()[i].name, kShapes[i].name);
    EXPECT_EQ(opened->fields()[i].width, kShapes[i].width) << kShapes[i].name;
    EXPECT_EQ(opened->fields()[i].decimals, kShapes[i].decimals) << kShapes[i].name;
  }
  ASSERT_TRUE(opened->close().ok());
  expect_all_readers_see(path, {
                                   "1|.|A1230599|00001|01.001.0001-0|M2|150.000|23.4567|25.0|0.00|"
                                   "primeira, com virgula|1.500",
                                   "2|*|A1230599|00002|01.002.0010-5|M3|2.000|0.5000|25.0|0.00||0.000",
                               });
}

// A realistic generated table (several budgets, shared compositions, a few
// deleted lines): the readers agree with the checker record by record.
TEST_F(EngineWrittenTest, GeneratedTableAgreesWithEveryReader) {
  const std::string path = dir_.file("DG00001.DBF");
  const auto r = run_command({built_tool("mkproposal"), path, "--generate", "3000", "--seed", "7"}, true);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto check = run_command({system_python(), shared_tool("dbf_check.py"), path});
  ASSERT_EQ(check.status, 0);
  const auto lines = lines_of(check.out);
  ASSERT_EQ(lines.size(), 3000u);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("|*|") != std::string::npos;
  })) << "some generated lines are marked deleted";
  expect_all_readers_see(path, lines);
}

// Impossible input ends with a message naming the row and field, and leaves
// no table behind.
TEST_F(EngineWrittenTest, BadInputIsRefusedWithoutLeavingATable) {
  struct Case {
    const char* what;
    const char* row;
    const char* message_part;
  };
  const Case kCases[] = {
      {"letters in a number", "A12305,0001,01.001.0001-0,M2,1x0,23.45,25,0", "QUANTIDADE"},
      {"a price too wide for VALOR", "A12305,0001,01.001.0001-0,M2,1,123456789012345,25,0", "VALOR"},
      {"a code too long", "A12305,0001,01.001.0001-00,M2,1,2,25,0", "COMPOSICAO"},
      {"a cell missing", "A12305,0001,01.001.0001-0,M2,1,2,25", "cells"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    dir_.write("bad.csv",
               std::string("ORCAMENTO,NORDEM,COMPOSICAO,UNIDADE,QUANTIDADE,VALOR,BDI,BDIN\n") + c.row + "\n");
    const std::string out = dir_.file("DBAD.DBF");
    const auto r = run_command({built_tool("mkproposal"), out, dir_.file("bad.csv")}, true);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.message_part), std::string::npos) << r.out;
    EXPECT_FALSE(path_exists(out));
  }
}

}  // namespace
}  // namespace lb::interop
