/*
 * Runs the replacing, writing and syncing functions on real files in a scratch folder and checks
 * what is left on disk. The usual path lays down an old file, hands a writer to one of the
 * replacing functions, then reads back the bytes and counts the folder's entries, where a leftover
 * temporary file shows. Failures come from injected faults, a writer that throws or a lock already
 * held. Injected faults outlive the call that sets them, so the fixture clears them after each
 * test.
 */
#include "runtime/platform/file_writes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>

#include "tests/support/other_process_lock.h"
#include "tests/support/scratch_dir.h"

namespace lb::platform {
namespace {

// The lambda keeps its own copy of the bytes, so the writer stays valid after the argument is gone
// and can be run more than once.
FileWriter writes(std::string bytes) {
  return [bytes](int fd) -> Status {
    if (int err = write_whole(fd, bytes)) return make_os_error(ErrorKind::Write, "", "", "write", err);
    return {};
  };
}

// Links and hidden names count too, while "." and ".." do not, so a folder holding just the
// replaced file gives 1.
size_t entries(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

class FileWrites : public ::testing::Test {
 protected:
  // A test that stops at a failed ASSERT may leave a fault unspent, which would then hit the
  // writes of the next test.
  void TearDown() override { clear_file_faults(); }
  testing::ScratchDir dir_;
};

TEST_F(FileWrites, ReplaceFileSwapsTheWholeFileOrNothing) {
  const std::string path = dir_.file("A.MEM");
  dir_.write("A.MEM", "old");
  ASSERT_TRUE(replace_file(path, writes("new contents"), "SAVE").ok());
  EXPECT_EQ(dir_.read("A.MEM"), "new contents");

  struct Case {
    FileFault fault;
    ErrorKind kind;
  };
  // A failed sync is reported with the same kind as a failed write. Each fault is injected with
  // the default count of 1, so it is used up by the one replacement that follows.
  for (const Case& c : {Case{FileFault::Write, ErrorKind::Write}, Case{FileFault::Sync, ErrorKind::Write}}) {
    inject_file_fault(c.fault, EIO);
    Status s = replace_file(path, writes("lost"), "SAVE");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, c.kind);
    EXPECT_EQ(s.error().os_error, EIO);
    EXPECT_EQ(s.error().file, path);
    // The bytes are those of the successful replacement above, which each failed round must leave
    // in place.
    EXPECT_EQ(dir_.read("A.MEM"), "new contents");
    EXPECT_EQ(entries(dir_.path()), 1u) << "temporary file left behind";
  }
}

TEST_F(FileWrites, ReplaceFileReplacesALinkNotItsTarget) {
  dir_.write("target", "kept");
  ASSERT_EQ(::symlink(dir_.file("target").c_str(), dir_.file("A.MEM").c_str()), 0);
  ASSERT_TRUE(replace_file(dir_.file("A.MEM"), writes("new"), "SAVE").ok());
  EXPECT_EQ(dir_.read("target"), "kept");
  struct stat st {};
  // lstat looks at the name itself; stat would follow a link that was still there and report its
  // regular target.
  ASSERT_EQ(::lstat(dir_.file("A.MEM").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dir_.read("A.MEM"), "new");
}

TEST_F(FileWrites, ReplaceHeldFileRefusesAFileInUseAndHoldsTheNewOne) {
  const std::string path = dir_.file("compi.ntx");
  dir_.write("compi.ntx", "theirs");
  {
    // The inner scope ends this hold before the second attempt. Until then the refusal must change
    // neither the bytes nor the number of entries.
    auto theirs = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWrite, "USE");
    ASSERT_TRUE(theirs.ok());
    auto mine = replace_held_file(path, writes("mine"), "DBCREATEINDEX");
    ASSERT_FALSE(mine.ok());
    EXPECT_EQ(mine.error().kind, ErrorKind::InUse);
    EXPECT_EQ(dir_.read("compi.ntx"), "theirs");
    EXPECT_EQ(entries(dir_.path()), 1u);
  }
  auto mine = replace_held_file(path, writes("mine"), "DBCREATEINDEX");
  ASSERT_TRUE(mine.ok()) << mine.error().message();
  EXPECT_EQ(dir_.read("compi.ntx"), "mine");
  EXPECT_TRUE(mine->names_this_file());
  // The refusal comes from the hold that `mine` still has, so it also works between two opens in
  // one process.
  auto other = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWrite, "USE");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().kind, ErrorKind::InUse);
}

// A writer that throws (out of memory while an index is built) leaves no
// temporary file, and the file keeps its bytes.
TEST_F(FileWrites, AWriterThatThrowsLeavesNoTemporaryFile) {
  const FileWriter throws = [](int) -> Status { throw std::bad_alloc(); };
  dir_.write("compi.ntx", "old");
  EXPECT_THROW((void)replace_file(dir_.file("compi.ntx"), throws, "SAVE"), std::bad_alloc);
  EXPECT_THROW((void)replace_held_file(dir_.file("compi.ntx"), throws, "DBCREATEINDEX"), std::bad_alloc);
  EXPECT_EQ(entries(dir_.path()), 1u) << "temporary file left behind";
  EXPECT_EQ(dir_.read("compi.ntx"), "old");
}

// A process id that no longer runs: a child's, once it has ended.
pid_t ended_process() {
  const pid_t pid = ::fork();
  // _exit ends the child without running the exit handlers and buffers it inherited from the test.
  // The wait that follows reaps it; until then its id would still belong to a zombie and look
  // alive.
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// The next replace of a file removes the temporary files of its name that a
// killed run left, and only those: not one of a running process, not one
// another process holds, not a link, not a name of another pattern or file.
TEST_F(FileWrites, AReplaceRemovesTheStaleTemporaryFilesOfItsName) {
  const std::string dead = std::to_string(ended_process());
  // The parent runs as long as this test does and is a process other than the one doing the
  // replacing.
  const std::string live = std::to_string(::getppid());
  dir_.write("target", "kept");
  struct Case {
    std::string name;
    bool removed;
  };
  // The kept names each miss the pattern in one way: seven hex digits instead of eight, capital
  // hex digits, a zero before the process id, something after ".tmp", no ".tmp", or another file's
  // name. The held row is picked by its index 2 below and the link by its "0badf00d", so keep both
  // when adding rows.
  const Case cases[] = {
      {"compi.ntx." + dead + "-0123abcd.tmp", true},   {"compi.ntx." + live + "-0123abcd.tmp", false},
      {"compi.ntx." + dead + "-00000001.tmp", false},  // held by another process, below
      {"compi.ntx." + dead + "-0badf00d.tmp", false},  // a link, below
      {"compi.ntx." + dead + "-0123abc.tmp", false},   {"compi.ntx." + dead + "-0123ABCD.tmp", false},
      {"compi.ntx.0" + dead + "-0123abcd.tmp", false}, {"compi.ntx." + dead + "-0123abcd.tmpx", false},
      {"compi.ntx." + dead + "-0123abcd", false},      {"indice.ntx." + dead + "-0123abcd.tmp", false},
      {"xcompi.ntx." + dead + "-0123abcd.tmp", false},
  };
  for (const Case& c : cases) {
    if (c.name.find("0badf00d") != std::string::npos) {
      ASSERT_EQ(::symlink("target", dir_.file(c.name).c_str()), 0);
    } else {
      dir_.write(c.name, "left by a killed run");
    }
  }
  // The file must exist before it can be locked, hence after the loop; the holder lives to the end
  // of the test and so spans the replacement.
  lb::testing::OtherProcessHolding holder(dir_.file(cases[2].name), lb::testing::LockKind::Flock);
  ASSERT_TRUE(holder.held());
  auto replaced = replace_held_file(dir_.file("compi.ntx"), writes("index"), "DBCREATEINDEX");
  ASSERT_TRUE(replaced.ok()) << replaced.error().message();
  for (const Case& c : cases) {
    struct stat st {};
    // A failing lstat means the name is gone. The link is looked at itself, so its existing target
    // cannot stand in for it.
    EXPECT_EQ(::lstat(dir_.file(c.name).c_str(), &st) != 0, c.removed) << c.name;
  }
  EXPECT_EQ(dir_.read("target"), "kept");
  EXPECT_EQ(dir_.read("compi.ntx"), "index");
}

TEST_F(FileWrites, WriteWholeWritesEverythingAtTheOffset) {
  const std::string path = dir_.file("f");
  dir_.write("f", "0123456789");
  auto f = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWrite, "W");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(write_whole_at(f->fd(), "ab", 3), 0);
  // One call is let through and the next fails: "c" lands at 5, "d" at 6 gets ENOSPC with none of
  // its bytes written. From "0123456789" the file goes to "012ab56789", then "012abc6789", and the
  // 6 stays.
  inject_file_fault(FileFault::Write, ENOSPC, 1, 1);
  EXPECT_EQ(write_whole_at(f->fd(), "c", 5), 0);
  EXPECT_EQ(write_whole_at(f->fd(), "d", 6), ENOSPC);
  EXPECT_EQ(dir_.read("f"), "012abc6789");
  EXPECT_EQ(sync_file(f->fd()), 0);
}

}  // namespace
}  // namespace lb::platform
