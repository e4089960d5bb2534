// Tables written by another program (Debian's python3-dbf) read by our
// engine: every field, width, decimals and deletion flag as the writer meant.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/table/dbf_table.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb::interop {
namespace {

using table::DbfTable;
using table::FieldType;

// Has a Python script write a proposal table with the dbf module, then opens it with DbfTable and
// checks it in two independent ways. One test compares values with rows held here: six fixed ones,
// then rows recomputed by formula. The other rebuilds each record as a line of text and compares
// it with the strict checker's dump. Both run with 0 and with 250 extra rows, on a file made anew
// in SetUp. The rows and the formula here must change together with pydbf_make_fixture.py, or the
// comparisons fail.
struct ExpectedRow {
  const char* orcamento;
  const char* nordem;
  const char* composicao;
  const char* unidade;
  double quantidade, valor, bdi, bdin;
  bool deleted;
};

// The fixed rows of pydbf_make_fixture.py.
const ExpectedRow kFixedRows[] = {
    {"A12305", "0001", "01.001.0001-0", "M2", 150.00, 23.45, 25.00, 0.00, false},
    {"A12305", "0002", "01.002.0010-5", "M3", 12.50, 310.00, 25.00, 0.00, false},
    {"A12305", "0003", "02.010.0003-1", "UN", 4.00, 1520.75, 25.00, 15.00, true},
    {"B00107", "0001", "01.001.0001-0", "M2", 80.25, 23.45, 22.50, 0.00, false},
    {"A12305", "0004", "02.010.0004-8", "KG", 1250.00, 8.90, 25.00, 0.00, false},
    {"B00107", "0002", "03.100.0200-2", "H", 0.00, 45.00, 22.50, 0.00, false},
};

// The fixture's synthetic row i (its --extra rows), as the script computes it.
struct Synthetic {
  std::string orcamento, nordem, composicao, unidade;
  double quantidade, valor;
};
// The result depends on i alone, so a failing record can be recomputed by hand. For i = 249 it
// gives C00004, 0250, 02.055.0249-9, unit H, quantity 249.25 and price 1743 / 100 = 17.43.
Synthetic synthetic(int i) {
  static const char* const kUnits[] = {"M2", "M3", "UN", "KG", "H"};
  char orc[16], nordem[16], comp[32];
  std::snprintf(orc, sizeof orc, "C%05d", i % 7);
  std::snprintf(nordem, sizeof nordem, "%04d", i % 9000 + 1);
  std::snprintf(comp, sizeof comp, "%02d.%03d.%04d-%d", i % 13, i % 97, i, i % 10);
  return {orc, nordem, comp, kUnits[i % 5], (i % 1000) + 0.25, (i * 7 % 100000) / 100.0};
}

// Fills with blanks up to the field width, so "M2" at width 6 becomes "M2" and four blanks. A
// longer string would be cut instead.
std::string padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// Uses EXPECT because gtest's ASSERT macros return void and cannot stand in a function with a
// result. A failed read is recorded and yields an empty string, so the remaining fields are still
// compared. The field must hold text: std::get throws on another alternative.
std::string text_of(const DbfTable& t, uint32_t recno, int field) {
  auto v = t.get(recno, field);
  EXPECT_TRUE(v.ok()) << v.error().message();
  return v.ok() ? std::get<std::string>(*v) : std::string();
}

Number number_of(const DbfTable& t, uint32_t recno, int field) {
  auto v = t.get(recno, field);
  EXPECT_TRUE(v.ok()) << v.error().message();
  return v.ok() ? std::get<Number>(*v) : Number{};
}

// The parameter is the number of synthetic rows that follow the six fixed ones.
class ForeignTableTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const std::string missing = python_module_missing("dbf");
    // A skip or a failed ASSERT in SetUp keeps the test body from running, so the tests can rely
    // on path_ naming a finished table.
    if (!missing.empty()) GTEST_SKIP() << missing;
    path_ = dir_.file("DA12305.DBF");
    std::vector<std::string> cmd = {system_python(), shared_tool("pydbf_make_fixture.py"), path_};
    if (GetParam() > 0) {
      cmd.push_back("--extra");
      cmd.push_back(std::to_string(GetParam()));
    }
    const auto r = run_command(cmd, true);
    ASSERT_EQ(r.status, 0) << r.out;
  }

  testing::ScratchDir dir_;
  std::string path_;
};

TEST_P(ForeignTableTest, EveryValueReadsAsWritten) {
  auto opened = DbfTable::open(path_);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  const DbfTable& t = *opened;

  struct FieldShape {
    const char* name;
    FieldType type;
    int width, decimals;
  };
  // The order matters, since the tests below address fields by index: 0 to 3 are text, 4 to 7
  // numeric. VALOR is 15 wide here but 14 in the tables made by mkproposal.
  const FieldShape kShapes[] = {
      {"ORCAMENTO", FieldType::Character, 6, 0},   {"NORDEM", FieldType::Character, 4, 0},
      {"COMPOSICAO", FieldType::Character, 13, 0}, {"UNIDADE", FieldType::Character, 6, 0},
      {"QUANTIDADE", FieldType::Numeric, 14, 2},   {"VALOR", FieldType::Numeric, 15, 2},
      {"BDI", FieldType::Numeric, 6, 2},           {"BDIN", FieldType::Numeric, 6, 2},
  };
  // Must stop the test on a mismatch, because the loop indexes both lists by the same i.
  ASSERT_EQ(t.fields().size(), std::size(kShapes));
  for (size_t i = 0; i < std::size(kShapes); ++i) {
    SCOPED_TRACE(kShapes[i].name);
    EXPECT_EQ(t.fields()[i].name, kShapes[i].name);
    EXPECT_EQ(t.fields()[i].type, kShapes[i].type);
    EXPECT_EQ(t.fields()[i].width, kShapes[i].width);
    EXPECT_EQ(t.fields()[i].decimals, kShapes[i].decimals);
    EXPECT_EQ(t.field_index(kShapes[i].name), static_cast<int>(i));
  }
  // Names are found whatever their letter case.
  EXPECT_EQ(t.field_index("composicao"), 2);

  const int extra = GetParam();
  ASSERT_EQ(t.record_count(), std::size(kFixedRows) + static_cast<size_t>(extra));

  for (uint32_t recno = 1; recno <= std::size(kFixedRows); ++recno) {
    SCOPED_TRACE("record " + std::to_string(recno));
    const ExpectedRow& e = kFixedRows[recno - 1];
    // Record 3 is marked deleted, yet its fields are compared like the others: the mark must not
    // hide the values.
    EXPECT_EQ(t.deleted(recno), e.deleted);
    EXPECT_EQ(text_of(t, recno, 0), e.orcamento);
    EXPECT_EQ(text_of(t, recno, 1), e.nordem);
    EXPECT_EQ(text_of(t, recno, 2), e.composicao);
    EXPECT_EQ(text_of(t, recno, 3), padded(e.unidade, 6));  // trailing blanks kept
    const double numbers[] = {e.quantidade, e.valor, e.bdi, e.bdin};
    for (int f = 4; f < 8; ++f) {
      // A Number carries its field's width and decimals along with the value, so all three are
      // checked; number() must then give the same value directly.
      const Number n = number_of(t, recno, f);
      EXPECT_DOUBLE_EQ(n.value, numbers[f - 4]) << t.fields()[static_cast<size_t>(f)].name;
      EXPECT_EQ(n.width, t.fields()[static_cast<size_t>(f)].width);
      EXPECT_EQ(n.decimals, 2);
      EXPECT_DOUBLE_EQ(t.number(recno, f), numbers[f - 4]);
    }
  }
  for (int i = 0; i < extra; ++i) {
    // Record numbers start at 1 and the fixed rows take 1 to 6, so synthetic row 0 is record 7.
    const uint32_t recno = static_cast<uint32_t>(std::size(kFixedRows)) + static_cast<uint32_t>(i) + 1;
    SCOPED_TRACE("record " + std::to_string(recno));
    const Synthetic e = synthetic(i);
    EXPECT_FALSE(t.deleted(recno));
    EXPECT_EQ(text_of(t, recno, 0), e.orcamento);
    EXPECT_EQ(text_of(t, recno, 1), e.nordem);
    EXPECT_EQ(text_of(t, recno, 2), e.composicao);
    EXPECT_EQ(text_of(t, recno, 3), padded(e.unidade, 6));
    // EXPECT_DOUBLE_EQ allows a few units in the last place, since one side comes from stored
    // decimal text and the other from a division.
    EXPECT_DOUBLE_EQ(number_of(t, recno, 4).value, e.quantidade);
    EXPECT_DOUBLE_EQ(number_of(t, recno, 5).value, e.valor);
    EXPECT_DOUBLE_EQ(number_of(t, recno, 6).value, 25.0);
    EXPECT_DOUBLE_EQ(number_of(t, recno, 7).value, 0.0);
  }
}

// Our record bytes must be the writer's bytes: every record compared with
// the independent strict checker's dump of the same file.
TEST_P(ForeignTableTest, RecordsMatchTheCheckersDump) {
  const auto check = run_command({system_python(), shared_tool("dbf_check.py"), path_});
  ASSERT_EQ(check.status, 0);
  const auto lines = lines_of(check.out);

  auto opened = DbfTable::open(path_);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  const DbfTable& t = *opened;
  // Guards lines[recno - 1] below against a dump shorter than the table.
  ASSERT_EQ(lines.size(), t.record_count());
  for (uint32_t recno = 1; recno <= t.record_count(); ++recno) {
    std::string line = std::to_string(recno) + (t.deleted(recno) ? "|*" : "|.");
    for (size_t f = 0; f < t.fields().size(); ++f) {
      std::string v(t.field_bytes(recno, static_cast<int>(f)));
      while (!v.empty() && v.back() == ' ') v.pop_back();
      // Numbers are stored right-aligned, so their leading blanks go too, while text keeps its
      // own. An all-blank field is already empty here, and erasing up to npos leaves it so.
      if (t.fields()[f].type == FieldType::Numeric) v.erase(0, v.find_first_not_of(' '));
      line += "|" + v;
    }
    EXPECT_EQ(line, lines[recno - 1]);
  }
}

// Gives the names extra0 and extra250; gtest accepts only letters, digits and underscores in them.
INSTANTIATE_TEST_SUITE_P(FixedRowsAndSynthetic, ForeignTableTest, ::testing::Values(0, 250),
                         [](const auto& info) { return "extra" + std::to_string(info.param); });

}  // namespace
}  // namespace lb::interop
