// Index files written by our engine, read by programs written by others: the
// strict checker ntx_walk.py (also against the table the keys came from) and
// Perl's XBase::Index. Both must walk the same entries in the same order as
// our own reader.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/table/ntx_index.h"
#include "tests/support/scratch_dir.h"

namespace lb::interop {
namespace {

using table::NtxIndex;

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string tool(const std::string& name) {
  const std::string beside = std::string(LUMBRAVE_SOURCE_DIR) + "/../shared/tools/" + name;
  return exists(beside) ? beside : "/work/shared/tools/" + name;
}

std::string python() {
  return exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

std::string quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct CommandOutput {
  std::string out;
  int status = -1;
};

// Runs a shell command line; stdout is captured.
CommandOutput run(const std::string& line) {
  CommandOutput r;
  FILE* p = ::popen(line.c_str(), "r");
  if (!p) return r;
  std::array<char, 65536> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int raw = ::pclose(p);
  r.status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
  return r;
}

// Our own walk of the file, in the checkers' "key|recno" lines.
std::string our_walk(const std::string& path) {
  auto index = NtxIndex::open(path, "TEST");
  EXPECT_TRUE(index.ok()) << index.error().message();
  if (!index.ok()) return "";
  std::string out;
  for (size_t i = 0; i < index->size(); ++i)
    out += std::string(index->key(i)) + "|" + std::to_string(index->recno(i)) + "\n";
  return out;
}

// The key bytes come back unchanged from python only as Latin-1.
CommandOutput ntx_walk(const std::string& index, const std::string& extra = "") {
  return run("PYTHONIOENCODING=latin-1 " + quote(python()) + " " + quote(tool("ntx_walk.py")) + " " + quote(index) +
             extra + " 2>/dev/null");
}

// Keys in record order for `count` records: budgets of 150 lines, codes
// from a pool of 400 (many equal keys), some with bytes above 0x7F.
std::string proposal_keys(uint32_t count, int key_size) {
  std::string keys;
  char buf[64];
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t c = (i * 37) % 400;
    std::snprintf(buf, sizeof buf, "%c%05u%04u%02u.%03u.%04u-%u", i % 50 == 0 ? '\x80' : 'A', i / 150, i % 150 + 1,
                  c % 13, c % 97, c, c % 10);
    keys.append(buf, static_cast<size_t>(key_size));
  }
  return keys;
}

TEST(NtxInterop, CheckersWalkOurFilesAsWeDo) {
  const bool have_perl = run("perl -MXBase::Index -e 1 2>/dev/null").status == 0;
  if (run(quote(python()) + " -c 1").status != 0) GTEST_SKIP() << "python3 is not installed";
  struct Case {
    int key_size;
    uint32_t count;
  };
  // Sizes: empty, one page, the first split, three levels, many duplicates.
  const Case cases[] = {{19, 0}, {19, 1}, {10, 50}, {10, 51}, {23, 5006}, {19, 20000}, {4, 3000}};
  lb::testing::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE("k=" + std::to_string(c.key_size) + " count=" + std::to_string(c.count));
    const std::string path = dir.file("i" + std::to_string(c.key_size) + "_" + std::to_string(c.count) + ".ntx");
    const std::string keys = proposal_keys(c.count, c.key_size);
    ASSERT_TRUE(NtxIndex::write(path, "orcamento+nordem+composicao", c.key_size, keys.data(), c.count, "TEST").ok());
    const std::string ours = our_walk(path);

    const CommandOutput strict = ntx_walk(path);
    EXPECT_EQ(strict.status, 0);
    EXPECT_TRUE(strict.out == ours) << "ntx_walk.py walks a different order";

    if (!have_perl) continue;
    const CommandOutput perl =
        run("timeout 20 perl " + quote(tool("xbase_ntx_walk.pl")) + " " + quote(path) + " char 2>/dev/null");
    EXPECT_EQ(perl.status, 0);
    EXPECT_TRUE(perl.out == ours) << "XBase::Index walks a different order";
  }
  if (!have_perl) GTEST_SKIP() << "Perl module XBase is not installed (Debian package libdbd-xbase-perl)";
}

// The character fields of a dBASE III table, read just far enough to take keys.
struct Table {
  std::string bytes;
  uint32_t count = 0, header = 0, record = 0;
  struct Field {
    std::string name;
    uint32_t offset, width;
  };
  std::vector<Field> fields;

  static Table read(const std::string& image) {
    Table t;
    t.bytes = image;
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(image[at])) | uint32_t(uint8_t(image[at + 1])) << 8; };
    t.count = u16(4) | u16(6) << 16;
    t.header = u16(8);
    t.record = u16(10);
    uint32_t offset = 1;  // after the deletion flag
    for (size_t at = 32; at + 32 <= t.header && image[at] != '\r'; at += 32) {
      const uint32_t width = uint8_t(image[at + 16]);
      t.fields.push_back({std::string(image.c_str() + at), offset, width});
      offset += width;
    }
    return t;
  }
  // The joined field bytes of every record, deleted ones included, in record order.
  std::string keys(const std::vector<std::string>& names) const {
    std::string out;
    for (uint32_t r = 0; r < count; ++r)
      for (const auto& n : names)
        for (const auto& f : fields)
          if (f.name == n) out.append(bytes, header + r * record + f.offset, f.width);
    return out;
  }
};

TEST(NtxInterop, IndexesOfATableWrittenByOthersMatchTheTable) {
  if (run(quote(python()) + " -c 'import dbf' 2>/dev/null").status != 0)
    GTEST_SKIP() << "python module dbf is not installed (Debian package python3-dbf)";
  lb::testing::ScratchDir dir;
  const std::string dbf = dir.file("DA12305.DBF");
  ASSERT_EQ(run(quote(python()) + " " + quote(tool("pydbf_make_fixture.py")) + " " + quote(dbf) +
                " --extra 3000 >/dev/null 2>&1")
                .status,
            0);
  const Table table = Table::read(lb::testing::read_file(dbf));
  ASSERT_EQ(table.count, 3006u);
  struct Case {
    const char* file;
    const char* expression;
    std::vector<std::string> fields;
    int key_size;
  };
  const Case cases[] = {
      {"compi.ntx", "composicao+orcamento", {"COMPOSICAO", "ORCAMENTO"}, 19},
      {"indice.ntx", "orcamento+composicao", {"ORCAMENTO", "COMPOSICAO"}, 19},
      {"indice3.ntx", "orcamento+nordem+composicao", {"ORCAMENTO", "NORDEM", "COMPOSICAO"}, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string keys = table.keys(c.fields);
    ASSERT_EQ(keys.size(), size_t(table.count) * c.key_size);
    const std::string path = dir.file(c.file);
    ASSERT_TRUE(NtxIndex::write(path, c.expression, c.key_size, keys.data(), table.count, "DBCREATEINDEX").ok());
    const CommandOutput checked = run("PYTHONIOENCODING=latin-1 " + quote(python()) + " " + quote(tool("ntx_walk.py")) +
                                      " " + quote(path) + " --dbf " + quote(dbf) + " --quiet 2>&1");
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("every record of the table appears once"), std::string::npos) << checked.out;
  }
}

}  // namespace
}  // namespace lb::interop
