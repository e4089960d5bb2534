// The table tools together: indexes built by dbfindex pass the independent
// NTX checkers against their table, and dbfdump lists the same entries in
// the same order; a name without extension gets ".ntx".

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb::interop {
namespace {

// Runs the built table tools as separate processes on a generated table of 2500 records and judges
// them by exit status, output and the files they leave. Indexes from dbfindex are walked by
// independent checkers, and dbfdump must list the same entries in the same order. Other tests
// cover index file names, refused keys, a shortened index and numeric fields holding other text.
// SetUp makes the table afresh for each test, so one test may damage it without touching the next.
std::string text_upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class TableToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The check comes before the first command, so a partial build skips the tests instead of
    // failing them.
    for (const char* tool : {"mkproposal", "dbfindex", "dbfdump"})
      if (!path_exists(built_tool(tool))) GTEST_SKIP() << tool << " is not built";
    table_ = dir_.file("DA12305.DBF");
    const auto r = run_command({built_tool("mkproposal"), table_, "--generate", "2500", "--seed", "3"}, true);
    ASSERT_EQ(r.status, 0) << r.out;
  }

  // dbfdump's entry lines (after the "key ..." line).
  std::vector<std::string> dumped_entries(const std::string& index) {
    const auto r = run_command({built_tool("dbfdump"), table_, "--index", index}, true);
    EXPECT_EQ(r.status, 0) << r.out;
    auto lines = lines_of(r.out);
    // Skips whatever precedes the first line that starts with "key ". If there is none, the min
    // below keeps the range within bounds and the result is empty.
    size_t at = 0;
    while (at < lines.size() && lines[at].rfind("key ", 0) != 0) ++at;
    return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(at + 1, lines.size())), lines.end());
  }

  testing::ScratchDir dir_;
  std::string table_;
};

TEST_F(TableToolsTest, EveryWorkingIndexPassesTheCheckersAndDumpsInTheirOrder) {
  struct Case {
    const char* out;
    const char* key;
    size_t key_size;
  };
  // Key sizes are sums of field widths: 13 + 6 = 19 for the first two, 6 + 4 + 13 = 23 for the
  // last. Lower case and blanks around the plus are accepted.
  const Case kCases[] = {{"compi", "composicao+orcamento", 19},
                         {"indice", "orcamento+composicao", 19},
                         {"report", "ORCAMENTO + NORDEM + COMPOSICAO", 23}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    const auto built = run_command({built_tool("dbfindex"), table_, c.key, dir_.file(c.out)}, true);
    ASSERT_EQ(built.status, 0) << built.out;
    const std::string index = dir_.file(std::string(c.out) + ".ntx");

    // The second run only supplies the failure message; gtest evaluates it just when the status is
    // wrong.
    const auto walk = run_command({system_python(), shared_tool("ntx_walk.py"), index, "--dbf", table_});
    EXPECT_EQ(walk.status, 0)
        << run_command({system_python(), shared_tool("ntx_walk.py"), index, "--dbf", table_}, true).out;
    const auto entries = dumped_entries(index);
    // One entry per generated record; stopping here also protects entries[0] below.
    ASSERT_EQ(entries.size(), 2500u);
    EXPECT_EQ(entries, lines_of(walk.out));
    EXPECT_EQ(entries[0].find('|'), c.key_size) << "keys keep their trailing blanks";

    // Without Perl's XBase only this comparison is left out. The timeout turns a walk that never
    // ends into a non-zero status.
    if (perl_xbase_missing().empty()) {
      const auto perl = run_command({"timeout", "20", "perl", shared_tool("xbase_ntx_walk.pl"), index, "char"});
      EXPECT_EQ(perl.status, 0);
      EXPECT_EQ(lines_of(perl.out), entries) << "Perl XBase::Index";
    }
  }
}

TEST_F(TableToolsTest, IndexNamesWithoutExtensionGetNtx) {
  struct Case {
    const char* out;
    const char* file;
  };
  // The extension is added only when the name has none: c.NTX keeps its capitals and d.idx its own
  // ending.
  const Case kCases[] = {{"a", "a.ntx"}, {"b.ntx", "b.ntx"}, {"c.NTX", "c.NTX"}, {"d.idx", "d.idx"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.out);
    const auto r = run_command({built_tool("dbfindex"), table_, "composicao+orcamento", dir_.file(c.out)}, true);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(dir_.exists(c.file));
  }
}

TEST_F(TableToolsTest, ImpossibleKeysAndDamagedIndexesAreReported) {
  struct Case {
    const char* key;
    const char* message_part;
  };
  // An unknown field, a numeric field used as a key, and a plus with nothing after it. Both texts
  // are upper-cased before the search, so the message may use either case.
  const Case kCases[] = {{"composicao+preco", "PRECO"}, {"valor", "VALOR"}, {"orcamento+", "orcamento+"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    const auto r = run_command({built_tool("dbfindex"), table_, c.key, dir_.file("bad")}, true);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(text_upper(r.out).find(text_upper(c.message_part)), std::string::npos) << r.out;
    EXPECT_FALSE(dir_.exists("bad.ntx"));
  }

  ASSERT_EQ(run_command({built_tool("dbfindex"), table_, "composicao+orcamento", dir_.file("compi")}).status, 0);
  std::string bytes = dir_.read("compi.ntx");
  bytes.resize(bytes.size() - 100);  // no longer whole pages
  dir_.write("compi.ntx", bytes);
  const auto dump = run_command({built_tool("dbfdump"), table_, "--index", dir_.file("compi.ntx")}, true);
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.out.find("compi.ntx"), std::string::npos) << dump.out;
}

// Numeric fields that hold no number: dbfdump names each by record and
// field, still lists every record (the field as stored), and ends with 1.
TEST_F(TableToolsTest, DumpReportsEveryFieldThatHoldsNoNumber) {
  std::string bytes = dir_.read("DA12305.DBF");
  // Both lengths are little-endian 16-bit values in the header. With the eight demo fields, bytes
  // 0x21 0x01 give 33 + 256 = 289. The unsigned casts keep a byte above 127 from turning negative.
  const size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  const size_t record = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
  // QUANTIDADE at 30 and VALOR at 44 (14 wide) in the demo layout.
  bytes.replace(header + 1 * record + 44, 14, "         12,50");
  // Records count from 0 here, so 3 * record is record 4, at 289 + 3 * 70 + 30 = 529. The new text
  // is exactly 14 characters, which leaves later bytes in place.
  bytes.replace(header + 3 * record + 30, 14, "           abc");
  dir_.write("DA12305.DBF", bytes);
  const auto r = run_command({built_tool("dbfdump"), table_}, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("record 2, field VALOR holds '         12,50', not a number"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("record 4, field QUANTIDADE holds '           abc', not a number"), std::string::npos);
  // The leading newline ties 2500 to the start of a line, so it matches the record number and not
  // a value.
  EXPECT_NE(r.out.find("\n2500|"), std::string::npos) << "every record is still listed";
  EXPECT_NE(r.out.find("|12,50|"), std::string::npos);
}

}  // namespace
}  // namespace lb::interop
