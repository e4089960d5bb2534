/*
 * Checks saving variables to a .MEM file and restoring them, against bytes built by hand rather
 * than by the code under test. Tests that touch files use their own ScratchDir and VarStore, so no
 * state passes from one test to another. char_record() supplies expected or input records, and
 * string_var() reads the outcome back from the store. The failure tests look at the error's kind
 * and errno, and also at what is left in the folder or the store. The last test joins both
 * directions in a round trip.
 */
#include "runtime/memvar/mem_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace lb::memvar {
namespace {

namespace fs = std::filesystem;
using lb::testing::ScratchDir;

// The ten defaults in the order the start-up assigns them.
void assign_default_colours(VarStore& vars) {
  const std::pair<const char*, const char*> defaults[] = {
      {"C_MENSAGEM", "w/r,r/w"},  {"C_AVISO", "W/R,W/R"},    {"C_HELP", "b/w,w/b"},      {"C_EDICAO", "n/w+,w+/n"},
      {"C_DESKTOP", "W/B,B/W"},   {"C_CONFIRMA", "w/b,b/w"}, {"C_MENUBAR", "n/w+,w+/n"}, {"C_STATUS", "n/w+,w+/n"},
      {"C_EMPRESA", "w+/b,b/w+"}, {"C_RELAT", "w+/b,b/w+"},
  };
  for (auto [name, value] : defaults) vars.declare_public(name, std::string(value));
}

// One character record: a 32-byte header (name padded with NULs to 11, type byte, 4 NULs, length
// byte, 15 NULs), then the text and its NUL. The length counts that NUL, so "W/R,W/R" gives 8.
// Only the low length byte, at offset 16, is filled, which limits the text to 254 characters.
std::string char_record(std::string_view name, std::string_view text) {
  std::string r(name);
  r.resize(11, '\0');
  r += '\xC3';
  r.append(4, '\0');
  r += static_cast<char>(text.size() + 1);
  r.append(15, '\0');
  r += text;
  r += '\0';
  return r;
}

std::string string_var(const VarStore& vars, std::string_view name) {
  const Value* v = vars.find(name);
  return v && is_string(*v) ? std::get<std::string>(*v) : "<none>";
}

std::vector<std::string> folder_names(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  // directory_iterator promises no order, so the names are sorted to make comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// Root passes over permission bits, so the EACCES checks can't be provoked when this is true.
bool running_as_root() {
  return ::geteuid() == 0;
}

// Prefers the tool beside the source tree. The fallback path isn't checked here; if it is missing
// too, python3 exits with an error and the caller's status check reports it.
std::string mem_dump_tool() {
  std::string beside = LUMBRAVE_SOURCE_DIR "/../shared/tools/mem_dump.py";
  return fs::exists(beside) ? beside : "/work/shared/tools/mem_dump.py";
}

TEST(MemFile, NamesAndMasks) {
  // The added extension follows the name's case: one lower-case letter, as in "Cores", gives
  // ".mem", while "X1" has none and gets ".MEM". A name that has an extension keeps it.
  const std::pair<const char*, const char*> names[] = {
      {"CORES", "CORES.MEM"}, {"cores", "cores.mem"}, {"Cores", "Cores.mem"}, {"X1", "X1.MEM"}, {"a.txt", "a.txt"}};
  for (auto [in, out] : names) EXPECT_EQ(mem_file_name(in), out) << in;

  struct MaskCase {
    const char* mask;
    const char* name;
    bool match;
  };
  // A mask must cover the whole name, in either case: "*" may stand for nothing, "?" needs exactly
  // one character. "*A*O" matches "C_AVISO" with "C_" and "VIS" for the stars, but "C_*S" fails
  // because the final "O" is left over.
  const MaskCase masks[] = {
      {"C_*", "C_AVISO", true}, {"c_*", "C_AVISO", true},  {"C_*", "C_", true},        {"C_*", "FRAME1", false},
      {"C_*", "XC_A", false},   {"*", "", true},           {"?_A*", "C_AVISO", true},  {"C?", "C", false},
      {"*O", "C_AVISO", true},  {"*A*O", "C_AVISO", true}, {"C_*S", "C_AVISO", false}, {"", "A", false},
  };
  for (const MaskCase& m : masks) EXPECT_EQ(mask_matches(m.mask, m.name), m.match) << m.mask << " " << m.name;
}

TEST(MemFile, SaveWritesTheDefaultColourFile) {
  ScratchDir dir;
  VarStore vars;
  // FRAME1 and OP surround the colours in the store and don't fit "C_*", so either one in the file
  // would show that the mask was not applied.
  vars.declare_public("FRAME1", std::string("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3"));
  assign_default_colours(vars);
  vars.declare_public("OP", Number{1, 10, 0});
  ASSERT_TRUE(save_mem(vars, "CORES", "C_*", true, dir.path()));

  // Descending by name, which differs from the order of declaration, so writing the store in its
  // own order would fail here.
  const char* order[] = {"C_STATUS",  "C_RELAT",  "C_MENUBAR", "C_MENSAGEM", "C_HELP",
                         "C_EMPRESA", "C_EDICAO", "C_DESKTOP", "C_CONFIRMA", "C_AVISO"};
  std::string expected;
  for (const char* name : order) expected += char_record(name, string_var(vars, name));
  expected += '\x1A';
  // Ten headers of 32 bytes make 320, the values 80 and their NULs 10; the end mark brings it to
  // 411.
  EXPECT_EQ(dir.read("CORES.MEM").size(), 411u);
  EXPECT_EQ(dir.read("CORES.MEM"), expected);
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"CORES.MEM"});  // no temporary left behind

  // The independent dumper reads it as a sound file.
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 missing";
  // The tool's error output is merged into the pipe so that it appears in the failure messages
  // below.
  std::string command = "python3 '" + mem_dump_tool() + "' '" + dir.file("CORES.MEM") + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // pclose() returns a wait status, not an exit code, so WIFEXITED has to hold before WEXITSTATUS
  // means anything.
  int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // The 10 is the stored length: nine characters and the NUL.
  EXPECT_EQ(out.substr(0, out.find('\n')), "C_STATUS|C|10|0|n/w+,w+/n");
  EXPECT_NE(out.find("C_AVISO|C|8|0|W/R,W/R\n"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10) << out;
}

// The file already there keeps its name and gets the new content; a CORES.MEM created beside it
// would show up in the folder listing.
TEST(MemFile, SaveUsesAnExistingFileOfOtherCase) {
  ScratchDir dir;
  dir.write("cores.mem", "old");
  VarStore vars;
  vars.declare_public("C_A", std::string("x"));
  vars.declare_public("OTHER", std::string("y"));
  ASSERT_TRUE(save_mem(vars, "CORES", "C_*", false, dir.path()));  // everything but C_*
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"cores.mem"});
  EXPECT_EQ(dir.read("cores.mem"), char_record("OTHER", "y") + "\x1A");
}

TEST(MemFile, SaveFailuresAreCreateErrorsAndLeaveNothingBehind) {
  ScratchDir dir;
  VarStore vars;
  assign_default_colours(vars);

  // A folder under the target's name blocks the save even for root, so this case needs no
  // permission bits.
  fs::create_directory(dir.file("CORES.MEM"));
  Status s = save_mem(vars, "CORES", "C_*", true, dir.path());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, ErrorKind::Create);
  EXPECT_EQ(s.error().operation, "__MVSAVE");
  // Only a nonzero errno is required here, since which one arises depends on the step that fails.
  EXPECT_NE(s.error().os_error, 0);
  EXPECT_TRUE(s.error().can_retry && s.error().can_default);
  EXPECT_NE(s.error().message().find("CORES.MEM"), std::string::npos) << s.error().message();
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"CORES.MEM"});
  EXPECT_TRUE(fs::is_directory(dir.file("CORES.MEM")));

  s = save_mem(vars, "CORES", "C_*", true, dir.file("no-such-folder"));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, ErrorKind::Create);
  EXPECT_EQ(s.error().os_error, ENOENT);

  // A name with a folder part is refused as a bad argument, not reported as a file that could not
  // be created.
  s = save_mem(vars, "sub/CORES", "C_*", true, dir.path());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, ErrorKind::Argument);

  // GTEST_SKIP leaves the test at once, so the part that depends on permissions has to come last.
  if (running_as_root()) GTEST_SKIP() << "root writes into read-only folders";
  ScratchDir locked;
  ::chmod(locked.path().c_str(), 0555);
  s = save_mem(vars, "CORES", "C_*", true, locked.path());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, ErrorKind::Create);
  EXPECT_EQ(s.error().os_error, EACCES);
}

TEST(MemFile, SaveReplacesAnOldFileWhole) {
  ScratchDir dir;
  // The old content is far longer than the new 35 bytes (a 34-byte record and the end mark), so
  // any tail left from it would break the comparison.
  dir.write("CORES.MEM", std::string(2000, 'o'));
  VarStore vars;
  vars.declare_public("C_A", std::string("x"));
  ASSERT_TRUE(save_mem(vars, "CORES", "C_*", true, dir.path()));
  EXPECT_EQ(dir.read("CORES.MEM"), char_record("C_A", "x") + "\x1A");
}

TEST(MemFile, RestoreIsAdditive) {
  ScratchDir dir;
  // Covers a new name, an existing public one, a name with a space in it, and one that is private
  // at the time of the restore.
  dir.write("CORES.MEM", char_record("C_AVISO", "W/R,W/R") + char_record("FRAME1", "new") +
                             char_record("X Y", "odd name") + char_record("LOCAL", "from file") + "\x1A");
  VarStore vars;
  vars.declare_public("FRAME1", std::string("old"));
  vars.declare_public("KEEP", std::string("kept"));
  {
    // The frame makes LOCAL private during the restore and drops it at the closing brace, before
    // the checks that follow.
    VarStore::Frame routine(vars);
    vars.declare_private("LOCAL", std::string("private"));
    Result<RestoreReport> r = restore_mem(vars, "CORES", true, dir.path());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->restored, 4);
    EXPECT_TRUE(r->warnings.empty());
    EXPECT_EQ(string_var(vars, "LOCAL"), "from file");  // the visible variable gets the value
  }
  // New ones were made program-wide: they outlive the routine that restored them.
  EXPECT_EQ(string_var(vars, "C_AVISO"), "W/R,W/R");
  EXPECT_EQ(string_var(vars, "X Y"), "odd name");
  EXPECT_EQ(string_var(vars, "FRAME1"), "new");
  EXPECT_EQ(string_var(vars, "KEEP"), "kept");
  // The value went into the private variable and no public one was made, so nothing remains once
  // the frame is gone.
  EXPECT_FALSE(vars.exists("LOCAL"));
}

TEST(MemFile, RestoreWithoutAdditiveReleasesFirst) {
  ScratchDir dir;
  dir.write("CORES.MEM", char_record("C_A", "a") + "\x1A");
  VarStore vars;
  vars.declare_public("KEEP", std::string("kept"));
  ASSERT_TRUE(restore_mem(vars, "CORES", false, dir.path()));
  EXPECT_FALSE(vars.exists("KEEP"));
  EXPECT_EQ(string_var(vars, "C_A"), "a");
}

TEST(MemFile, RestoreFindsTheFileWhateverItsCase) {
  ScratchDir dir;
  dir.write("cores.mem", char_record("C_A", "a") + "\x1A");
  VarStore vars;
  ASSERT_TRUE(restore_mem(vars, "CORES", true, dir.path()));
  EXPECT_EQ(string_var(vars, "C_A"), "a");
}

TEST(MemFile, DamagedFileIsRestoredAsFarAsItGoes) {
  const std::string good = char_record("C_A", "a") + char_record("C_B", "b");
  std::string absurd = char_record("C_Z", "");
  // Offsets 16 and 17 hold the length, which becomes 0xFFFF, or 65535, while only two bytes follow
  // this header in the file.
  absurd[16] = '\xFF';
  absurd[17] = '\xFF';
  // Each file has two sound records before the damage. The cuts leave 17 of 32 header bytes in the
  // first case, and in the last a full header with 2 of the 4 value bytes it announces.
  const std::pair<const char*, std::string> files[] = {
      {"cut in a header", good + char_record("C_C", "c").substr(0, 17)},
      {"absurd length at the end", good + absurd + "\x1A"},
      {"cut in a value", good + char_record("C_C", "ccc").substr(0, 34)},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    ScratchDir dir;
    dir.write("CORES.MEM", bytes);
    VarStore vars;
    Result<RestoreReport> r = restore_mem(vars, "CORES", true, dir.path());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->restored, 2);
    EXPECT_FALSE(r->warnings.empty());
    EXPECT_EQ(string_var(vars, "C_B"), "b");
    // A damaged record must not leave a variable behind, not even one with a shortened value.
    EXPECT_FALSE(vars.exists("C_C") || vars.exists("C_Z"));
  }
}

TEST(MemFile, RestoreFailuresAreOpenErrors) {
  ScratchDir dir;
  VarStore vars;
  Result<RestoreReport> r = restore_mem(vars, "CORES", true, dir.path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Open);
  EXPECT_EQ(r.error().operation, "__MVRESTORE");
  EXPECT_EQ(r.error().os_error, ENOENT);
  EXPECT_TRUE(r.error().can_retry && r.error().can_default);

  fs::create_directory(dir.file("CORES.MEM"));
  r = restore_mem(vars, "CORES", true, dir.path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Open);
  EXPECT_EQ(r.error().os_error, EISDIR);

  ScratchDir fifo_dir;
  // Opening a FIFO for reading normally blocks until a writer comes, which would hang the test
  // here.
  ASSERT_EQ(::mkfifo(fifo_dir.file("CORES.MEM").c_str(), 0600), 0);
  r = restore_mem(vars, "CORES", true, fifo_dir.path());  // must not wait for a writer
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Open);

  if (running_as_root()) GTEST_SKIP() << "root reads files of mode 000";
  ScratchDir locked;
  locked.write("CORES.MEM", char_record("C_A", "a") + "\x1A");
  ::chmod(locked.file("CORES.MEM").c_str(), 0);
  r = restore_mem(vars, "CORES", true, locked.path());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Open);
  EXPECT_EQ(r.error().os_error, EACCES);
  EXPECT_FALSE(vars.exists("C_A"));
}

TEST(MemFile, SaveThenRestoreGivesTheSameVariables) {
  ScratchDir dir;
  VarStore saved;
  assign_default_colours(saved);
  saved.declare_public("C_NUM", Number{12.75, 8, 2});
  saved.declare_public("C_FLAG", true);
  ASSERT_TRUE(save_mem(saved, "CORES", "C_*", true, dir.path()));
  VarStore restored;
  Result<RestoreReport> r = restore_mem(restored, "CORES", true, dir.path());
  ASSERT_TRUE(r);
  // The ten colours, one number and one logical value.
  EXPECT_EQ(r->restored, 12);
  EXPECT_EQ(string_var(restored, "C_RELAT"), "w+/b,b/w+");
  const Value* num = restored.find("C_NUM");
  ASSERT_TRUE(num && is_number(*num));
  // 12.75 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(std::get<Number>(*num).value, 12.75);
  EXPECT_EQ(std::get<Number>(*num).width, 8);
  EXPECT_EQ(std::get<Number>(*num).decimals, 2);
}

}  // namespace
}  // namespace lb::memvar
