// Read-only files and folders: opening the table read-write fails with a
// clear Open error, building an index where nothing may be written fails with
// a Create error, and in both cases every file stays as it was.
//
// As root, permission bits do not stop a write, so the files are put on a
// tmpfs remounted read-only; other users get files and folders without write
// permission.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "runtime/core/settings.h"
#include "runtime/table/dbf_table.h"
#include "runtime/table/ntx_index.h"
#include "runtime/table/work_area.h"
#include "tests/interop/fixtures/fault_support.h"
#include "tests/interop/fixtures/proposal_fixture.h"
#include "tests/support/scratch_dir.h"

namespace lb::interop {
namespace {

using table::DbfTable;
using table::NtxIndex;
using table::WorkArea;

class ReadOnlyTest : public ::testing::Test {
 protected:
  // A folder holding a proposal table and an index that may not be written.
  void SetUp() override {
    ro_ = dir_.file("ro");
    if (::geteuid() == 0) {
      fs_ = std::make_unique<ScopedTmpfs>(ro_, 256 * 1024);
      if (!fs_->mounted()) GTEST_SKIP() << "running as root and " << fs_->why();
    } else {
      ASSERT_EQ(::mkdir(ro_.c_str(), 0755), 0);
    }
    ASSERT_TRUE(write_proposal(ro_ + "/DA12305.DBF", 4).ok());
    const char keys[] = "01.001.0001-0A12305";
    ASSERT_TRUE(NtxIndex::write(ro_ + "/compi.ntx", "composicao+orcamento", 19, keys, 1, "DBCREATEINDEX").ok());
    table_before_ = testing::read_file(ro_ + "/DA12305.DBF");
    index_before_ = testing::read_file(ro_ + "/compi.ntx");
    names_before_ = folder_names(ro_);
    if (fs_) {
      if (!fs_->make_read_only()) GTEST_SKIP() << fs_->why();
    } else {
      ASSERT_EQ(::chmod((ro_ + "/DA12305.DBF").c_str(), 0444), 0);
      ASSERT_EQ(::chmod(ro_.c_str(), 0555), 0);
    }
  }

  void expect_untouched() {
    EXPECT_EQ(testing::read_file(ro_ + "/DA12305.DBF"), table_before_);
    EXPECT_EQ(testing::read_file(ro_ + "/compi.ntx"), index_before_);
    EXPECT_EQ(folder_names(ro_), names_before_);
  }

  testing::ScratchDir dir_;
  std::unique_ptr<ScopedTmpfs> fs_;
  std::string ro_;
  std::string table_before_, index_before_;
  std::set<std::string> names_before_;
};

TEST_F(ReadOnlyTest, ReadWriteOpenOfAReadOnlyTableIsAnOpenError) {
  auto refused = DbfTable::open(ro_ + "/DA12305.DBF");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::Open);
  EXPECT_TRUE(refused.error().os_error == EACCES || refused.error().os_error == EROFS) << refused.error().message();
  EXPECT_NE(refused.error().message().find("DA12305.DBF"), std::string::npos) << refused.error().message();

  // A work area hands it to the error handler; it is not the in-use case.
  Settings settings;
  WorkArea area(settings, nullptr);
  const Status s = area.use("DA12305.DBF", ro_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Open);
  EXPECT_FALSE(area.neterr());
  EXPECT_FALSE(area.used());
  expect_untouched();
}

TEST_F(ReadOnlyTest, IndexBuildInAReadOnlyFolderIsACreateErrorAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(write_proposal(dir_.file("DA12305.DBF"), 4).ok());
  Settings settings;
  WorkArea area(settings, nullptr);
  ASSERT_TRUE(area.use("DA12305.DBF", dir_.path()).ok());

  const Status s = area.create_index("compi", "composicao+orcamento", ro_);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Create) << s.error().message();
  EXPECT_NE(s.error().message().find("compi"), std::string::npos) << s.error().message();
  EXPECT_EQ(area.controlling(), nullptr);
  expect_untouched();

  // NtxIndex::write directly, under a new name: the same, and nothing created.
  const char keys[] = "01.001.0001-0A12305";
  const Status w = NtxIndex::write(ro_ + "/indice.ntx", "orcamento+composicao", 19, keys, 1, "DBCREATEINDEX");
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().kind, ErrorKind::Create);
  expect_untouched();
}

}  // namespace
}  // namespace lb::interop
