// A table file that another program changes while it is open, a sync that
// fails, and a power cut between appended records and their count: no crash,
// no write into another program's file, nothing the user did lost.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/platform/file_writes.h"
#include "runtime/table/dbf_table.h"
#include "runtime/table/dbf_test_fixture.h"
#include "tests/support/scratch_dir.h"

namespace lb::table {
namespace {

using ::lb::testing::read_file;
using ::lb::testing::ScratchDir;
using testing::dbf_image;
using testing::proposal_fields;
using testing::proposal_record;

std::string lines(int n, const std::string& budget = "0001") {
  std::vector<std::string> records;
  for (int i = 1; i <= n; ++i)
    records.push_back(proposal_record(budget, std::to_string(i), "01.001.0001-0", "1.00", "10.00", "25.00", "0.00"));
  return dbf_image(proposal_fields(), records);
}

// Writes `bytes` into the file at `path` in place, as cp does (same file,
// truncated and written), or under a new file renamed over it, as unzip does.
enum class CopyKind { InPlace, InPlaceSameTime, Renamed };
void copy_over(const std::string& path, const std::string& bytes, CopyKind kind) {
  const std::string target = kind == CopyKind::Renamed ? path + ".new" : path;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  if (kind == CopyKind::InPlaceSameTime) {
    const timespec when[2] = {{1000000000, 0}, {1000000000, 0}};  // cp -p keeps the source's time
    ASSERT_EQ(::futimens(fd, when), 0);
  }
  ::close(fd);
  if (kind == CopyKind::Renamed) {
    ASSERT_EQ(::rename(target.c_str(), path.c_str()), 0);
  }
}

class TableFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("DA12305.DBF", lines(4));
    path_ = dir_.file("DA12305.DBF");
  }
  void TearDown() override {
    platform::clear_file_faults();
    set_after_read_hook({});
  }
  ScratchDir dir_;
  std::string path_;
  const std::tm today_ = [] {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 20;
    return t;
  }();
};

// Smaller, larger, the same size with the time kept, or a new file under the
// name: the table goes on reading what it read, refuses to write with an error
// naming the file, and leaves the other program's file exactly as it was.
TEST_F(TableFaults, ACopyOverAnOpenTableIsRefusedNeverWrittenInto) {
  struct Case {
    const char* name;
    std::string bytes;
    CopyKind kind;
  };
  const Case cases[] = {
      {"smaller", lines(1, "0009"), CopyKind::InPlace},
      {"larger", lines(40, "0009"), CopyKind::InPlace},
      {"same size, time kept", lines(4, "0009"), CopyKind::InPlaceSameTime},
      {"renamed over", lines(4, "0009"), CopyKind::Renamed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("DA12305.DBF", lines(4));
    auto t = DbfTable::open(path_);
    ASSERT_TRUE(t) << t.error().message();
    ASSERT_TRUE(t->put(2, 5, Number{99, 14, 2}));
    auto appended = t->append_blank(1);
    ASSERT_TRUE(appended);
    copy_over(path_, c.bytes, c.kind);
    // Reading goes on from what was read: no fault whatever the file now is.
    for (uint32_t r = 1; r <= t->record_count(); ++r) EXPECT_EQ(t->record(r).size(), t->record_length());
    EXPECT_EQ(t->field_bytes(4, 0), "0001");

    const Status committed = t->commit(today_);
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().kind, ErrorKind::Write);
    EXPECT_FALSE(committed.error().can_retry);
    EXPECT_NE(committed.error().message().find("DA12305.DBF"), std::string::npos);
    EXPECT_NE(committed.error().detail.find("another program"), std::string::npos) << committed.error().detail;
    EXPECT_FALSE(t->put(1, 5, Number{1, 14, 2})) << "later writes are refused too";
    const Status closed = t->close(today_);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(t->is_open()) << "a file that is not ours any more is let go";
    EXPECT_EQ(read_file(path_), c.bytes);
  }
}

// A sync that fails keeps everything to be written again: the commit reports
// it, the next one writes the bytes once more (an injected write failure
// shows that it does) and syncs; close behaves the same and keeps the file.
TEST_F(TableFaults, AFailedSyncKeepsTheDataAndTheLockForRetry) {
  auto t = DbfTable::open(path_);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->put(3, 5, Number{12.5, 14, 2}));
  ASSERT_TRUE(t->append({std::string("0002"), std::string("1")}));

  platform::inject_file_fault(platform::FileFault::Sync, EIO);
  Status s = t->commit(today_);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, ErrorKind::Write);
  EXPECT_EQ(s.error().os_error, EIO);
  EXPECT_TRUE(s.error().can_retry);
  EXPECT_TRUE(s.error().can_default);

  platform::inject_file_fault(platform::FileFault::Write, EIO);
  EXPECT_FALSE(t->commit(today_)) << "the records are written again";

  platform::inject_file_fault(platform::FileFault::Sync, EIO, 1, 1);  // the sync after the stamp
  s = t->close(today_);
  ASSERT_FALSE(s);
  ASSERT_TRUE(t->is_open());
  EXPECT_FALSE(DbfTable::open(path_)) << "the lock is kept";

  ASSERT_TRUE(t->close(today_));
  auto again = DbfTable::open(path_);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->record_count(), 5u);
  EXPECT_EQ(again->number(3, 5), 12.5);
  EXPECT_EQ(again->field_bytes(5, 0), "0002");
  EXPECT_TRUE(again->warnings().empty()) << again->warnings().front();
}

// A change that fills a batch writes the batch; when that write fails the
// change itself reports it, nothing changes, and trying the change again
// (Retry) writes the batch and makes the change.
TEST_F(TableFaults, TheCallThatWritesABatchReportsItsFailure) {
  // More than one batch of records: one record's bytes repeated.
  std::string image = lines(1);
  const std::string record = image.substr(321, 64);
  image.pop_back();  // the end mark
  image.reserve(321 + 80000 * 64 + 1);
  for (int i = 1; i < 80000; ++i) image += record;
  image += '\x1A';
  image[4] = static_cast<char>(80000 & 0xFF);
  image[5] = static_cast<char>((80000 >> 8) & 0xFF);
  image[6] = static_cast<char>(80000 >> 16);
  dir_.write("DA12305.DBF", image);
  auto t = DbfTable::open(path_);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->put(1, 5, Number{1, 14, 2}));
  platform::inject_file_fault(platform::FileFault::Write, ENOSPC);
  const Status s = t->put(80000, 5, Number{2, 14, 2});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, ErrorKind::Write);
  EXPECT_EQ(s.error().operation, "REPLACE");
  EXPECT_EQ(s.error().os_error, ENOSPC);
  EXPECT_EQ(t->number(80000, 5), 10) << "the refused change is not made";
  ASSERT_TRUE(t->put(80000, 5, Number{2, 14, 2}));
  EXPECT_EQ(read_file(path_).substr(321 + 1 + 4 + 3 + 13 + 2 + 10, 14), "          1.00") << "the batch is written";
  ASSERT_TRUE(t->close(today_));
  auto again = DbfTable::open(path_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->number(1, 5), 1);
  EXPECT_EQ(again->number(80000, 5), 2);
}

// A power cut after the appended records reached the disk but before their
// count did (the process dies right there): the table still opens, with its
// old records, and tells of the data beyond its count.
TEST_F(TableFaults, AnAppendCutBetweenTheRecordsAndTheCountStillOpens) {
  const std::string before = read_file(path_);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto t = DbfTable::open(path_);
    if (!t || !t->append_blank(3)) ::_exit(2);
    platform::inject_file_fault(platform::FileFault::Write, EIO, 1, 1);  // records written, then the count fails
    const bool failed = !t->commit(today_);
    ::_exit(failed ? 0 : 3);  // no close: the cut
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string after = read_file(path_);
  EXPECT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size() - 1), before.substr(0, before.size() - 1));
  auto t = DbfTable::open(path_);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->record_count(), 4u);
  EXPECT_EQ(t->records_beyond_count(), 3u);
  EXPECT_FALSE(t->warnings().empty());
}

// Another program appends while the table is being read: the file is read
// again, and what it added is still there after a commit of our own change.
// A file that changes at every read is refused, with Retry.
TEST_F(TableFaults, AnAppendByAnotherProgramDuringTheOpenIsNeverCutAway) {
  const std::string theirs(460, 'x');
  auto append_theirs = [&](const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, theirs.data(), theirs.size()), static_cast<ssize_t>(theirs.size()));
    ::close(fd);
  };
  int reads = 0;
  set_after_read_hook([&](const std::string& path) {
    if (reads++ == 0) append_theirs(path);
  });
  auto t = DbfTable::open(path_);
  set_after_read_hook({});
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(reads, 2) << "not read again";
  ASSERT_TRUE(t->put(2, 5, Number{99, 14, 2}));
  ASSERT_TRUE(t->commit(today_));
  ASSERT_TRUE(t->close(today_));
  const std::string after = read_file(path_);
  ASSERT_EQ(after.size(), lines(4).size() + theirs.size()) << "the other program's bytes were cut";
  EXPECT_EQ(after.substr(lines(4).size()), theirs);

  set_after_read_hook([&](const std::string& path) { append_theirs(path); });
  auto changing = DbfTable::open(path_);
  set_after_read_hook({});
  ASSERT_FALSE(changing);
  EXPECT_EQ(changing.error().kind, ErrorKind::Read);
  EXPECT_TRUE(changing.error().can_retry);
  EXPECT_NE(changing.error().detail.find("changing"), std::string::npos) << changing.error().detail;
}

// A header stamp cut short (one byte of the date on the disk): the header
// as it now is stays this table's own, and the next commit stamps it whole
// instead of taking it for another program's change.
TEST_F(TableFaults, APartlyWrittenStampIsTheTablesOwn) {
  auto t = DbfTable::open(path_);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->put(1, 5, Number{7, 14, 2}));
  platform::inject_file_fault(platform::FileFault::Write, EIO, 1, 1, 1);  // the records, then one byte of the stamp
  ASSERT_FALSE(t->commit(today_));
  EXPECT_EQ(read_file(path_)[1], static_cast<char>(today_.tm_year)) << "the stamp was not cut short";
  EXPECT_EQ(read_file(path_)[2], '\x01');
  platform::clear_file_faults();
  const Status again = t->commit(today_);
  ASSERT_TRUE(again) << again.error().message();
  const std::string after = read_file(path_);
  EXPECT_EQ(after.substr(1, 3), std::string({static_cast<char>(126), 12, 20}));
  ASSERT_TRUE(t->close(today_));
}

// A header counting fewer records than the file holds: only the counted
// records are read, the whole ones beyond are counted, and writing a
// counted record changes nothing else in the file.
TEST_F(TableFaults, RecordsBeyondTheCountAreToldAndLeftAlone) {
  for (uint8_t count : {3, 0}) {
    SCOPED_TRACE(static_cast<int>(count));
    std::string bytes = lines(4);
    bytes[4] = static_cast<char>(count);
    dir_.write("DA12305.DBF", bytes);
    auto t = DbfTable::open(path_);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(t->record_count(), count);
    EXPECT_EQ(t->records_beyond_count(), 4u - count);
    if (count > 0) {
      ASSERT_TRUE(t->put(1, 5, Number{99, 14, 2}));
    }
    ASSERT_TRUE(t->close(today_));
    const std::string after = read_file(path_);
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(after.substr(4, 4), bytes.substr(4, 4)) << "the count was changed";
    const size_t first_beyond = 321 + count * size_t{64};
    EXPECT_EQ(after.substr(first_beyond), bytes.substr(first_beyond)) << "the records beyond the count changed";
  }
}

}  // namespace
}  // namespace lb::table
