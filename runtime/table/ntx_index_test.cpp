/*
 * Checks the index by building real files in a scratch folder and reading them back. Contents are
 * often compared through a walk, the text of the key:record pairs in key order, so one string
 * shows both the sorting and the record numbers. The build failure tests run both ways of building
 * and then list the folder, which shows whether a temporary file was left. An index object holds
 * its file exclusively, so a test assigns an Error to its Result to release the file before
 * opening it again.
 */
#include "runtime/table/ntx_index.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace lb::table {
namespace {

using lb::testing::ScratchDir;

std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order; sorting lets the result be compared with a literal
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// Keys in record order: record i + 1 has the key at i * k.
std::string joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += k;
  return out;
}

// The two ways of building a file: write() alone, and create(), which also
// keeps it open; both must write the same file and fail the same way.
using Build = Status (*)(const std::string& path, std::string_view expression, int key_size, const std::string& keys,
                         uint32_t count);
Status build_by_write(const std::string& path, std::string_view expression, int key_size, const std::string& keys,
                      uint32_t count) {
  return NtxIndex::write(path, expression, key_size, keys.data(), count, "DBCREATEINDEX");
}
Status build_by_create(const std::string& path, std::string_view expression, int key_size, const std::string& keys,
                       uint32_t count) {
  // create() works out the count from the size of its vector, so the bytes are cut to count keys.
  // A negative key size counts as 0, which keeps the cast from giving a huge size; size 0 gives an
  // empty vector, and create() still refuses the key size.
  const size_t bytes = std::min(keys.size(), static_cast<size_t>(count) * static_cast<size_t>(std::max(key_size, 0)));
  auto index = NtxIndex::create(path, expression, key_size, std::vector<char>(keys.begin(), keys.begin() + bytes),
                                "DBCREATEINDEX");
  if (!index) return index.error();
  return {};
}
const std::pair<const char*, Build> kBuilds[] = {{"write", build_by_write}, {"create", build_by_create}};

std::string walk_of(const NtxIndex& index) {
  std::string walk;
  for (size_t i = 0; i < index.size(); ++i)
    walk += std::string(index.key(i)) + ":" + std::to_string(index.recno(i)) + " ";
  return walk;
}

TEST(NtxIndex, WriteThenOpenGivesKeyOrderWithEqualKeysInRecordOrder) {
  ScratchDir dir;
  const std::string keys = joined({"B2", "A1", "B2", "A0", "A1", "B2"});
  const std::string path = dir.file("compi.ntx");
  ASSERT_TRUE(NtxIndex::write(path, "composicao+orcamento", 2, keys.data(), 6, "DBCREATEINDEX").ok());
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"compi.ntx"}) << "no temporary file left";
  auto index = NtxIndex::open(path, "DBCREATEINDEX");
  ASSERT_TRUE(index.ok()) << index.error().message();
  EXPECT_EQ(index->expression(), "composicao+orcamento");
  EXPECT_EQ(index->key_size(), 2);
  EXPECT_EQ(index->path(), path);
  std::string walk;
  for (size_t i = 0; i < index->size(); ++i)
    walk += std::string(index->key(i)) + ":" + std::to_string(index->recno(i)) + " ";
  EXPECT_EQ(walk, "A0:4 A1:2 A1:5 B2:1 B2:3 B2:6 ");
}

TEST(NtxIndex, LargeBuildRoundTripsThroughTheFile) {
  ScratchDir dir;
  // Fewer than the 131072 entries of kEntriesPerPart, so the pages are laid out on one thread.
  const uint32_t n = 100000;
  std::string keys;
  char buf[32];
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "C%05u%04u%02u.%03u.%04u-%u", i % 7, (i * 13) % 9000, i % 13, i % 97, i % 500,
                  i % 10);
    // The format gives 23 characters: 1 + 5 + 4 + 2 for the first group, then 4, 5 and 2 for the
    // parts with their separators. Each remainder fits its width, so the length does not vary with
    // i.
    keys.append(buf, 23);
  }
  const std::string path = dir.file("indice.ntx");
  ASSERT_TRUE(NtxIndex::write(path, "orcamento+nordem+composicao", 23, keys.data(), n, "DBCREATEINDEX").ok());
  auto index = NtxIndex::open(path, "DBCREATEINDEX");
  ASSERT_TRUE(index.ok()) << index.error().message();
  ASSERT_EQ(index->size(), n);
  // n entries, each with a record number from 1 to n not seen before, must cover all the records
  // once. Slot 0 stays unused because records count from 1.
  std::vector<bool> seen(n + 1, false);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t r = index->recno(i);
    ASSERT_TRUE(r >= 1 && r <= n && !seen[r]);
    seen[r] = true;
    // Record r has its key at (r - 1) * 23, so this ties each record number to its own key bytes,
    // which the order check below would not do.
    ASSERT_EQ(index->key(i), std::string_view(keys).substr((r - 1) * 23, 23));
    if (i > 0) {
      const int c = index->key(i - 1).compare(index->key(i));
      ASSERT_TRUE(c < 0 || (c == 0 && index->recno(i - 1) < r)) << "at " << i;
    }
  }
}

// create() gives the index open() would read from the file, without
// reading it, and holds the file as open() does.
TEST(NtxIndex, CreateKeepsTheWrittenIndexOpen) {
  ScratchDir dir;
  const std::string keys = joined({"B2", "A1", "B2", "A0", "A1", "B2"});
  const std::string path = dir.file("compi.ntx");
  auto created =
      NtxIndex::create(path, "composicao+orcamento", 2, std::vector<char>(keys.begin(), keys.end()), "DBCREATEINDEX");
  ASSERT_TRUE(created.ok()) << created.error().message();
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"compi.ntx"}) << "no temporary file left";
  EXPECT_EQ(created->expression(), "composicao+orcamento");
  EXPECT_EQ(created->key_size(), 2);
  EXPECT_EQ(created->path(), path);
  EXPECT_EQ(walk_of(*created), "A0:4 A1:2 A1:5 B2:1 B2:3 B2:6 ");
  EXPECT_EQ(created->lower_bound("A1"), 1u);
  EXPECT_EQ(created->lower_bound("B"), 3u);
  auto again = NtxIndex::open(path, "ORDLISTADD");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind, ErrorKind::InUse);

  // Written under another name because compi.ntx is still held and replacing it would be refused.
  ASSERT_TRUE(NtxIndex::write(dir.file("w.ntx"), "composicao+orcamento", 2, keys.data(), 6, "DBCREATEINDEX").ok());
  EXPECT_EQ(dir.read("compi.ntx"), dir.read("w.ntx")) << "the same file as write()";
  // Assigning an error destroys the index and with it the hold on the file; without this the open
  // below would fail with InUse as above.
  created = Error{};
  auto read = NtxIndex::open(path, "ORDLISTADD");
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(walk_of(*read), "A0:4 A1:2 A1:5 B2:1 B2:3 B2:6 ");
}

TEST(NtxIndex, LowerBoundComparesThePrefix) {
  ScratchDir dir;
  const std::string keys = joined({"AC00", "AB01", "B000", "AB02", "AB01"});
  const std::string path = dir.file("i.ntx");
  ASSERT_TRUE(NtxIndex::write(path, "K", 4, keys.data(), 5, "DBCREATEINDEX").ok());
  auto index = NtxIndex::open(path, "DBSEEK");
  ASSERT_TRUE(index.ok());
  // Order: AB01:2 AB01:5 AB02:4 AC00:1 B000:3
  const std::pair<std::string, size_t> cases[] = {
      {"", 0},      {"A", 0},    {"AB0", 0}, {"AB01", 0}, {"AB015", 0},  // longer: over the key only
      {"AB02", 2},  {"AB03", 3}, {"AC", 3},  {"AZ", 4},   {"B000", 4},
      {"B0001", 4}, {"B001", 5}, {"C", 5},   {"\xFF", 5}, {std::string("\0", 1), 0},
  };
  // AC00 is the first key whose two leading bytes reach AC, hence 3; AB015 is cut to AB01 and
  // gives 0. \xFF gives 5 because bytes compare unsigned: as a signed value it would sort before
  // these keys. The zero byte needs an explicit length, since as a C string it would be an empty
  // prefix.
  for (const auto& [prefix, pos] : cases) EXPECT_EQ(index->lower_bound(prefix), pos) << "'" << prefix << "'";
  EXPECT_EQ(index->recno(index->lower_bound("AB01")), 2u) << "the first of equal keys";
}

TEST(NtxIndex, EmptyIndexOpensWithNoEntries) {
  ScratchDir dir;
  // The null key pointer is accepted because the count is 0. The file then has two pages of 1024
  // bytes: the header and one page without entries.
  ASSERT_TRUE(NtxIndex::write(dir.file("e.ntx"), "K", 19, nullptr, 0, "DBCREATEINDEX").ok());
  EXPECT_EQ(std::filesystem::file_size(dir.file("e.ntx")), 2048u);
  auto index = NtxIndex::open(dir.file("e.ntx"), "ORDLISTADD");
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index->size(), 0u);
  EXPECT_EQ(index->lower_bound("X"), 0u);
}

TEST(NtxIndex, RewriteReplacesTheOldFile) {
  ScratchDir dir;
  const std::string path = dir.file("indice.ntx");
  const std::string three = "ccbbaa", one = "zzz";
  ASSERT_TRUE(NtxIndex::write(path, "orcamento+nordem+composicao", 2, three.data(), 3, "DBCREATEINDEX").ok());
  ASSERT_TRUE(NtxIndex::write(path, "orcamento+composicao", 3, one.data(), 1, "DBCREATEINDEX").ok());
  auto index = NtxIndex::open(path, "DBCREATEINDEX");
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index->expression(), "orcamento+composicao");
  ASSERT_EQ(index->size(), 1u);
  EXPECT_EQ(index->key(0), "zzz");
}

TEST(NtxIndex, BuildFailuresNameTheKindAndLeaveNothingBehind) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  const std::string keys = "ab";
  struct Case {
    const char* name;
    std::string path;
    int key_size;
    const char* expression;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"missing folder", dir.file("nowhere/i.ntx"), 2, "K", ErrorKind::Create},
      {"a folder under the name", dir.file("sub"), 2, "K", ErrorKind::Create},
      {"key size 0", dir.file("i.ntx"), 0, "K", ErrorKind::Argument},
      {"empty expression", dir.file("i.ntx"), 2, "", ErrorKind::Argument},
  };
  for (const auto& [how, build] : kBuilds) {
    for (const auto& c : cases) {
      // The empty expression passes check_arguments() and is refused later, within write_file(),
      // so the folder checks below also cover a build that stops there.
      Status s = build(c.path, c.expression, c.key_size, keys, 1);
      ASSERT_FALSE(s.ok()) << how << ": " << c.name;
      EXPECT_EQ(s.error().kind, c.kind) << how << ": " << c.name;
      EXPECT_EQ(s.error().file, c.path) << how << ": " << c.name;
      EXPECT_EQ(s.error().operation, "DBCREATEINDEX") << how << ": " << c.name;
    }
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"sub"}) << how;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("sub"))) << how;
  }
  // Three bytes do not divide into 2-byte keys (3 % 2 = 1). write() has no such case, since it is
  // given the count.
  auto partial = NtxIndex::create(dir.file("i.ntx"), "K", 2, std::vector<char>{'a', 'b', 'c'}, "DBCREATEINDEX");
  ASSERT_FALSE(partial.ok());
  EXPECT_EQ(partial.error().kind, ErrorKind::Argument) << "keys not a whole number of keys";
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"sub"});
}

// A build that runs out of room (here: the file size limit) is a Write
// error; the previous index stays as it was and no temporary file remains.
TEST(NtxIndex, FullDiskKeepsThePreviousIndex) {
  ScratchDir dir;
  const std::string path = dir.file("compi.ntx");
  const std::string small = "k1k2";
  ASSERT_TRUE(NtxIndex::write(path, "K", 2, small.data(), 2, "DBCREATEINDEX").ok());
  const std::string before = dir.read("compi.ntx");

  // 20000 keys of 10 bytes are 200000 bytes before any page overhead, well over the limit of 65536
  // set below, so the build must fail partway.
  const std::string big(20000 * 10, 'x');
  for (const auto& [how, build] : kBuilds) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the limit raises SIGXFSZ, which ends the process by default; when it is ignored, the
    // write fails with an errno that the build can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    Status s = build(path, "K", 10, big, 20000);
    // Restored before the assertions, because a failed ASSERT returns from the test and would
    // leave the limit on for the tests that follow. Raising it back needs no privilege, as the
    // hard limit was not lowered.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(s.ok()) << how;
    EXPECT_EQ(s.error().kind, ErrorKind::Write) << how;
    EXPECT_NE(s.error().os_error, 0) << how;
    EXPECT_EQ(dir.read("compi.ntx"), before) << how;
    EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"compi.ntx"}) << how;
  }
}

TEST(NtxIndex, OpenFailuresNameTheKind) {
  ScratchDir dir;
  const std::string keys = "ab";
  ASSERT_TRUE(NtxIndex::write(dir.file("good.ntx"), "K", 2, keys.data(), 1, "DBCREATEINDEX").ok());
  std::string damaged = dir.read("good.ntx");
  damaged[1024] = 99;  // entry count above the page maximum
  dir.write("bad.ntx", damaged);
  dir.write("short.ntx", "too short");

  // Kept alive through the loop below, so that good.ntx is in use when its case runs.
  auto held = NtxIndex::open(dir.file("good.ntx"), "ORDLISTADD");
  ASSERT_TRUE(held.ok());
  struct Case {
    const char* name;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"missing.ntx", ErrorKind::Open},
      {"bad.ntx", ErrorKind::Corrupt},
      {"short.ntx", ErrorKind::Corrupt},
      {"good.ntx", ErrorKind::InUse},  // held above
  };
  for (const auto& c : cases) {
    auto r = NtxIndex::open(dir.file(c.name), "ORDLISTADD");
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name << ": " << r.error().message();
    EXPECT_EQ(r.error().file, dir.file(c.name));
    EXPECT_EQ(r.error().operation, "ORDLISTADD");
  }
  // A read-only file is still opened (read-only, exclusively).
  if (::geteuid() != 0) {
    // The hold must go first, or the open below would be refused as in use. Root is left out
    // because permission bits do not stop it from writing, so the read-only retry would not be
    // reached.
    held = Error{};
    ::chmod(dir.file("good.ntx").c_str(), 0444);
    auto read_only = NtxIndex::open(dir.file("good.ntx"), "ORDLISTADD");
    EXPECT_TRUE(read_only.ok()) << read_only.error().message();
    EXPECT_FALSE(NtxIndex::open(dir.file("good.ntx"), "ORDLISTADD").ok()) << "and held";
  }
  // Released with the object.
  held = Error{};
  EXPECT_TRUE(NtxIndex::open(dir.file("good.ntx"), "ORDLISTADD").ok());
}

}  // namespace
}  // namespace lb::table
