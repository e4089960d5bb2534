// A disk that fills up: an index build ends in a Write error, the previous
// index stays as it was and no temporary file is left; records appended that
// do not fit stay in the open table, with the old file readable, until a
// close finds room for them. The disk is a small tmpfs, which only root may mount.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/settings.h"
#include "runtime/table/dbf_table.h"
#include "runtime/table/ntx_index.h"
#include "runtime/table/work_area.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/interop/fixtures/fault_support.h"
#include "tests/interop/fixtures/proposal_fixture.h"
#include "tests/support/scratch_dir.h"

namespace lb::interop {
namespace {

using table::DbfTable;
using table::NtxIndex;
using table::WorkArea;

class DiskFullTest : public ::testing::TestWithParam<off_t> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can mount the small tmpfs that plays the full disk";
    disk_ = dir_.file("disk");
    fs_ = std::make_unique<ScopedTmpfs>(disk_, 160 * 1024);
    if (!fs_->mounted()) GTEST_SKIP() << fs_->why();
    // A table whose index needs far more room than will be left.
    ASSERT_TRUE(write_proposal(disk_ + "/DA12305.DBF", 1500).ok());
  }

  testing::ScratchDir dir_;
  std::string disk_;
  std::unique_ptr<ScopedTmpfs> fs_;
};

TEST_P(DiskFullTest, IndexBuildFailsWithAWriteErrorAndKeepsThePreviousIndex) {
  const char keys[] = "01.001.0001-0A12305";
  ASSERT_TRUE(NtxIndex::write(disk_ + "/compi.ntx", "composicao+orcamento", 19, keys, 1, "DBCREATEINDEX").ok());
  const std::string old_index = testing::read_file(disk_ + "/compi.ntx");

  Settings settings;
  WorkArea area(settings, nullptr);
  ASSERT_TRUE(area.use("DA12305.DBF", disk_).ok());
  fill_leaving(disk_, GetParam());
  const auto names = folder_names(disk_);

  const Status s = area.create_index("compi", "composicao+orcamento", disk_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Write) << s.error().message();
  EXPECT_EQ(s.error().os_error, ENOSPC) << s.error().message();
  EXPECT_NE(s.error().message().find("compi.ntx"), std::string::npos) << s.error().message();
  EXPECT_EQ(testing::read_file(disk_ + "/compi.ntx"), old_index);
  EXPECT_EQ(folder_names(disk_), names) << "a temporary file was left behind";

  // With room again, the same build succeeds (Retry in the error handler).
  ::unlink((disk_ + "/filler").c_str());
  ASSERT_TRUE(area.create_index("compi", "composicao+orcamento", disk_).ok());
  ASSERT_NE(area.controlling(), nullptr);
  EXPECT_EQ(area.controlling()->size(), 1500u);
  ASSERT_TRUE(area.close().ok());
  const auto walk =
      run_command({system_python(), shared_tool("ntx_walk.py"), disk_ + "/compi.ntx", "--dbf", disk_ + "/DA12305.DBF"});
  EXPECT_EQ(walk.status, 0);
}

// Records appended on a full disk: the commit and the close fail with a
// Write error and keep the table open with every record; the file on the
// disk still opens with its old records; once there is room, closing again
// (Retry) writes it all.
TEST_P(DiskFullTest, AppendThatDoesNotFitIsKeptUntilThereIsRoom) {
  const std::string path = disk_ + "/DA12305.DBF";
  const std::string before = testing::read_file(path);
  const size_t records_end = kProposalHeaderLength + 1500 * kProposalRecordLength;
  auto t = DbfTable::open(path);
  ASSERT_TRUE(t.ok()) << t.error().message();
  fill_leaving(disk_, GetParam());
  auto appended = t->append_blank(300);
  ASSERT_TRUE(appended.ok()) << appended.error().message();
  ASSERT_TRUE(t->put(1800, 0, std::string("000002")).ok());
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Status s = attempt == 0 ? t->commit(std::tm{}) : t->close();
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::Write) << s.error().message();
    EXPECT_EQ(s.error().os_error, ENOSPC) << s.error().message();
    EXPECT_TRUE(t->is_open());
    EXPECT_EQ(t->record_count(), 1800u);
    // What is on the disk is the old table, perhaps with bytes past its count.
    const std::string now = testing::read_file(path);
    ASSERT_GE(now.size(), records_end);
    EXPECT_EQ(now.substr(4, records_end - 4), before.substr(4, records_end - 4));
    const auto check = run_command({system_python(), shared_tool("dbf_check.py"), path, "--quiet"});
    EXPECT_EQ(check.status, 0);
  }
  ::unlink((disk_ + "/filler").c_str());
  const Status closed = t->close();
  ASSERT_TRUE(closed.ok()) << closed.error().message();
  auto again = DbfTable::open(path);
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(again->record_count(), 1800u);
  EXPECT_EQ(again->field_bytes(1800, 0), "000002");
  EXPECT_EQ(testing::read_file(path).substr(32, records_end - 32), before.substr(32, records_end - 32));
  EXPECT_TRUE(again->warnings().empty());
  const auto check = run_command({system_python(), shared_tool("dbf_check.py"), path, "--quiet"});
  EXPECT_EQ(check.status, 0);
}

INSTANTIATE_TEST_SUITE_P(RoomLeft, DiskFullTest, ::testing::Values(off_t{0}, off_t{8192}),
                         [](const auto& info) { return "bytes" + std::to_string(info.param); });

// The engine writes tables and indexes only as regular files: a table to be
// created over a device node (here one like /dev/full) is refused before
// anything is written.
TEST(DeviceFileTest, TableCreatedOverADeviceIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a device node";
  testing::ScratchDir dir;
  const std::string node = dir.file("FULL.DBF");
  ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  std::tm day{};
  auto created = DbfTable::create(node, proposal_fields(), day);
  ASSERT_FALSE(created.ok());
  EXPECT_NE(created.error().message().find("FULL.DBF"), std::string::npos) << created.error().message();
  struct stat st {};
  ASSERT_EQ(::stat(node.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node was replaced";
}

}  // namespace
}  // namespace lb::interop
