#include "runtime/platform/file_writes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/scratch_dir.h"

namespace lb::platform {
namespace {

FileWriter writes(std::string bytes) {
  return [bytes](int fd) -> Status {
    if (int err = write_whole(fd, bytes)) return make_os_error(ErrorKind::Write, "", "", "write", err);
    return {};
  };
}

size_t entries(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

class FileWrites : public ::testing::Test {
 protected:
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
  for (const Case& c : {Case{FileFault::Write, ErrorKind::Write}, Case{FileFault::Sync, ErrorKind::Write}}) {
    inject_file_fault(c.fault, EIO);
    Status s = replace_file(path, writes("lost"), "SAVE");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, c.kind);
    EXPECT_EQ(s.error().os_error, EIO);
    EXPECT_EQ(s.error().file, path);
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
  ASSERT_EQ(::lstat(dir_.file("A.MEM").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dir_.read("A.MEM"), "new");
}

TEST_F(FileWrites, ReplaceHeldFileRefusesAFileInUseAndHoldsTheNewOne) {
  const std::string path = dir_.file("compi.ntx");
  dir_.write("compi.ntx", "theirs");
  {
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
  auto other = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWrite, "USE");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().kind, ErrorKind::InUse);
}

TEST_F(FileWrites, WriteWholeWritesEverythingAtTheOffset) {
  const std::string path = dir_.file("f");
  dir_.write("f", "0123456789");
  auto f = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWrite, "W");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(write_whole_at(f->fd(), "ab", 3), 0);
  inject_file_fault(FileFault::Write, ENOSPC, 1, 1);
  EXPECT_EQ(write_whole_at(f->fd(), "c", 5), 0);
  EXPECT_EQ(write_whole_at(f->fd(), "d", 6), ENOSPC);
  EXPECT_EQ(dir_.read("f"), "012abc6789");
  EXPECT_EQ(sync_file(f->fd()), 0);
}

}  // namespace
}  // namespace lb::platform
