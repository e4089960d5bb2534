// Another process holding the proposal file (or an index): the exclusive
// open reports the file in use, changes nothing, and succeeds once the other
// process lets go; while we hold a file, no other process gets its locks.

#include <gtest/gtest.h>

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

// Runs each test once per lock kind, on a fresh five-record table in its own scratch folder. A
// second process either holds the lock on the table or index while this one tries to open it, or
// tries for the lock while this one has the table open. After a refused open, the file's bytes
// must equal a copy read beforehand, and the same open must succeed once the lock is released.
class InUseTest : public ::testing::TestWithParam<LockKind> {
 protected:
  void SetUp() override {
    path_ = dir_.file("DA12305.DBF");
    ASSERT_TRUE(write_proposal(path_, 5).ok());
    before_ = dir_.read("DA12305.DBF");
  }

  testing::ScratchDir dir_;
  std::string path_;
  std::string before_;
};

TEST_P(InUseTest, TableHeldElsewhereIsInUseUntilReleased) {
  OtherProcessHolding other(path_, GetParam());
  ASSERT_TRUE(other.held());

  auto refused = DbfTable::open(path_);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::InUse);
  EXPECT_NE(refused.error().message().find("DA12305.DBF"), std::string::npos) << refused.error().message();

  // Through a work area: the network-error flag, no alert, an empty area.
  Settings settings;
  WorkArea area(settings, nullptr);
  // The name is in lower case but the file is in upper case, so the lookup has to match without
  // regard to case. An ok status here does not mean a table is open; neterr() and used() tell
  // that.
  const Status s = area.use("da12305.dbf", dir_.path());
  EXPECT_TRUE(s.ok()) << s.error().message();
  EXPECT_TRUE(area.neterr());
  EXPECT_FALSE(area.used());
  EXPECT_EQ(dir_.read("DA12305.DBF"), before_);

  other.release();
  ASSERT_TRUE(area.use("DA12305.DBF", dir_.path()).ok());
  EXPECT_FALSE(area.neterr());
  EXPECT_TRUE(area.used());
  EXPECT_EQ(area.lastrec(), 5u);
  ASSERT_TRUE(area.close().ok());
  // A close with nothing changed must not rewrite the file, not even the date in its header.
  EXPECT_EQ(dir_.read("DA12305.DBF"), before_);
}

TEST_P(InUseTest, TableWeHoldRefusesEveryOtherProcess) {
  // On Linux flock and OFD locks on a local file do not see each other, so this open must hold
  // both to refuse every lock kind.
  auto opened = DbfTable::open(path_);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  const int err = other_process_try_lock(path_, GetParam());
  EXPECT_TRUE(err == EWOULDBLOCK || err == EAGAIN) << "the other process got the lock (status " << err << ")";
  ASSERT_TRUE(opened->close().ok());
  EXPECT_EQ(other_process_try_lock(path_, GetParam()), 0);
}

TEST_P(InUseTest, IndexHeldElsewhereIsInUse) {
  const std::string index = dir_.file("compi.ntx");
  // Two 19-byte keys with no separator, 13 bytes of composicao then 6 of orcamento, already
  // ascending: A12305 before B00107.
  const char keys[] = "01.001.0001-0A1230501.001.0001-0B00107";
  ASSERT_TRUE(NtxIndex::write(index, "composicao+orcamento", 19, keys, 2, "DBCREATEINDEX").ok());
  const std::string index_before = dir_.read("compi.ntx");

  OtherProcessHolding other(index, GetParam());
  ASSERT_TRUE(other.held());
  auto refused = NtxIndex::open(index, "ORDLISTADD");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::InUse);
  EXPECT_EQ(dir_.read("compi.ntx"), index_before);

  other.release();
  auto opened = NtxIndex::open(index, "ORDLISTADD");
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ(opened->size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Locks, InUseTest, ::testing::Values(LockKind::Flock, LockKind::OfdLock, LockKind::Both),
                         [](const auto& info) { return std::string(lock_kind_name(info.param)); });

}  // namespace
}  // namespace lb::interop
