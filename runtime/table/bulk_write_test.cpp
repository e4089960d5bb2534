// Bulk writes through a kill: the table write cut at each byte of a field
// and at page boundaries, the redo record cut at each byte of its own write,
// the order of syncs and renames, and records that do not match the table or
// are damaged. After every cut the next open makes every record new.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/settings.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/file_writes.h"
#include "runtime/table/bulk_write.h"
#include "runtime/table/dbf_codec.h"
#include "runtime/table/dbf_test_fixture.h"
#include "runtime/table/work_area.h"
#include "tests/support/scratch_dir.h"

namespace lb::table {
namespace {

using ::lb::testing::read_file;
using ::lb::testing::ScratchDir;
using testing::dbf_image;
using testing::FieldSpec;

// 128-byte records behind a 321-byte header: every 4 KiB and 64 KiB
// boundary of the file falls after the 4th byte of a BDIN.
std::vector<FieldSpec> wide_fields() {
  return {{"ORCAMENTO", 'C', 6},       {"NORDEM", 'C', 4},     {"COMPOSICAO", 'C', 13},
          {"UNIDADE", 'C', 6},         {"QUANTIDADE", 'N', 12, 2}, {"VALOR", 'N', 11, 2},
          {"BDI", 'N', 6, 2},          {"BDIN", 'N', 6, 2},    {"DESCRICAO", 'C', 63}};
}
constexpr int kRecords = 1200;  // past the first 64 KiB and beyond the 4 KiB ones
constexpr uint64_t kHeader = 321, kRecordLength = 128, kValorAt = 42, kBdinAt = 59;
constexpr int kValor = 5, kBdi = 6, kBdin = 7, kComposicao = 2;
const char* const kCode = "07.111.0001-3";

std::string right(const std::string& s, size_t w) {
  return std::string(w - s.size(), ' ') + s;
}

std::string table_bytes() {
  std::vector<std::string> records;
  std::vector<bool> deleted;
  const char* rates[] = {"25.00", "22.50", "30.00"};
  for (int i = 1; i <= kRecords; ++i) {
    std::string r = "0001  " + right(std::to_string(i % 1000), 4);
    r += i % 7 == 0 ? kCode : "01.001.0001-0";
    r += "m2    " + right("1.00", 12) + right(std::to_string(i) + ".00", 11) + right(rates[i % 3], 6) +
         right("0.00", 6) + std::string(63, 'd');
    records.push_back(r);
    deleted.push_back(i % 200 == 0);
  }
  return dbf_image(wide_fields(), records, deleted);
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

uint64_t bdin_at(uint32_t recno) {
  return kHeader + (recno - 1) * kRecordLength + kBdinAt;
}
uint64_t valor_at(uint32_t recno) {
  return kHeader + (recno - 1) * kRecordLength + kValorAt;
}

// The operations a case cuts, each on an area just opened.
enum class Op { Rewrite, Propagate, Restore };

Status run_op(Op op, WorkArea& area) {
  const DbfTable& t = area.table();
  switch (op) {
    case Op::Rewrite:
      return area.bulk_write(BulkWrite::by_number(kBdin, kBdi, {25.0, 22.5, 30.0}, {" 20.00", " 19.50", " 21.10"}, true));
    case Op::Propagate:
      return area.bulk_write(BulkWrite::by_bytes(kValor, kComposicao, kCode, "   41235.77", true));
    case Op::Restore: {
      std::vector<RecordValue> back;
      for (uint32_t r = 5; r <= t.record_count(); r += 11) back.push_back({r, right(std::to_string(r) + ".99", 11)});
      return area.bulk_write(BulkWrite::restoring(kValor, back));
    }
  }
  return {};
}

class BulkWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = table_bytes();
    dir_.write("DA12305.DBF", original_);
    settings_.deleted = true;
  }
  void TearDown() override {
    platform::clear_file_faults();
    platform::set_file_trace({});
  }
  std::string path() const { return dir_.file("DA12305.DBF"); }
  std::string record_path() const { return redo_record_path(path()); }

  // The table's records after `op` ran whole, in a folder of its own.
  std::string expected_records(Op op) {
    ScratchDir other;
    other.write("DA12305.DBF", original_);
    {
      WorkArea area(settings_, &clock_);
      EXPECT_TRUE(area.use("DA12305.DBF", other.path()).ok());
      EXPECT_TRUE(run_op(op, area).ok());
      EXPECT_TRUE(area.close().ok());
    }
    return records_of(other.read("DA12305.DBF"));
  }
  static std::string records_of(const std::string& file) { return file.substr(kHeader); }

  // Runs `op` and its commit in a child whose `skip`+1-th write is cut
  // after `written` bytes, the child then ending at once; its exit status.
  int cut_child(Op op, int skip, size_t written) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      WorkArea area(settings_, &clock_);
      if (!area.use("DA12305.DBF", dir_.path()).ok()) ::_exit(3);
      platform::inject_cut_and_end(skip, written);
      if (!run_op(op, area).ok() || !area.commit().ok()) ::_exit(4);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Opens the table as the program does; what the open found.
  InterruptedWrite reopen() {
    WorkArea area(settings_, &clock_);
    EXPECT_TRUE(area.use("DA12305.DBF", dir_.path()).ok());
    InterruptedWrite found = area.interrupted_write();
    EXPECT_TRUE(area.close().ok());
    return found;
  }

  // The first byte the op changes (where its one batch starts).
  uint64_t first_changed(const std::string& expected) const {
    const std::string before = records_of(original_);
    size_t i = 0;
    while (i < before.size() && before[i] == expected[i]) ++i;
    return kHeader + i;
  }

  ScratchDir dir_;
  Settings settings_;
  platform::VirtualClock clock_{2026, 12, 20};

 public:
  std::string original_;
};

struct CutCase {
  const char* name;
  Op op;
  uint64_t cut_at;  // file offset where the table's write stops
};

TEST_F(BulkWriteTest, TableWriteCutAnywhereIsCompletedByTheNextOpen) {
  std::vector<CutCase> cases;
  for (uint64_t j = 0; j <= 6; ++j) cases.push_back({"BDIN byte", Op::Rewrite, bdin_at(601) + j});
  for (uint64_t j = 0; j <= 11; ++j) cases.push_back({"VALOR byte", Op::Propagate, valor_at(602) + j});
  cases.push_back({"4 KiB boundary", Op::Rewrite, 4096});
  cases.push_back({"64 KiB boundary", Op::Rewrite, 65536});
  cases.push_back({"64 KiB boundary", Op::Propagate, 65536});
  cases.push_back({"4 KiB boundary", Op::Restore, 4096});
  cases.push_back({"64 KiB boundary", Op::Restore, 65536});
  // The boundaries fall inside a BDIN, after its 4th byte.
  ASSERT_EQ((4096 - kHeader) % kRecordLength, kBdinAt + 4);
  ASSERT_EQ((65536 - kHeader) % kRecordLength, kBdinAt + 4);

  for (const CutCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.cut_at));
    dir_.write("DA12305.DBF", original_);
    const std::string expected = expected_records(c.op);
    const uint64_t lo = first_changed(expected);
    ASSERT_GT(c.cut_at, lo);
    // Write 1 is the redo record's, write 2 the table's one batch.
    ASSERT_EQ(cut_child(c.op, 1, c.cut_at - lo), platform::kCutExitStatus);
    ASSERT_TRUE(dir_.exists("DA12305.DBF.refaz"));
    const std::string torn = records_of(dir_.read("DA12305.DBF"));
    EXPECT_NE(torn, expected);
    EXPECT_NE(torn, records_of(original_));

    const InterruptedWrite found = reopen();
    EXPECT_EQ(found.outcome, InterruptedWrite::Outcome::Completed) << found.reason;
    EXPECT_EQ(records_of(dir_.read("DA12305.DBF")), expected);
    EXPECT_FALSE(dir_.exists("DA12305.DBF.refaz"));
    // The next open finds nothing to do.
    EXPECT_EQ(reopen().outcome, InterruptedWrite::Outcome::None);
  }
}

TEST_F(BulkWriteTest, KilledAfterTheCommitStampedTheHeaderTheOpenStillCompletes) {
  const std::string expected = expected_records(Op::Rewrite);
  for (size_t written : {0u, 1u, 2u}) {
    dir_.write("DA12305.DBF", original_);
    // Writes: the record, the batch, the header's date.
    ASSERT_EQ(cut_child(Op::Rewrite, 2, written), platform::kCutExitStatus);
    EXPECT_EQ(reopen().outcome, InterruptedWrite::Outcome::Completed);
    EXPECT_EQ(records_of(dir_.read("DA12305.DBF")), expected);
  }
  // The commit ran after midnight (or a redo at an open on a later day
  // stamped it): the header holds a third date, and the write is still
  // the table's own to finish.
  dir_.write("DA12305.DBF", original_);
  ASSERT_EQ(cut_child(Op::Rewrite, 1, 0), platform::kCutExitStatus);
  std::string table = dir_.read("DA12305.DBF");
  table.replace(1, 3, std::string("\x7f\x01\x02", 3));  // 2027-01-02
  dir_.write("DA12305.DBF", table);
  const InterruptedWrite found = reopen();
  EXPECT_EQ(found.outcome, InterruptedWrite::Outcome::Completed) << found.reason;
  EXPECT_EQ(records_of(dir_.read("DA12305.DBF")), expected);
}

TEST_F(BulkWriteTest, RecordCutAtEachByteOfItsOwnWriteLeavesTheTableOld) {
  std::string record;
  {
    WorkArea area(settings_, &clock_);
    ASSERT_TRUE(area.use("DA12305.DBF", dir_.path()).ok());
    ASSERT_TRUE(run_op(Op::Rewrite, area).ok());
    record = read_file(record_path());
    ASSERT_TRUE(area.close().ok());
  }
  ASSERT_GT(record.size(), 40u);
  dir_.write("DA12305.DBF", original_);
  for (size_t written = 0; written < record.size(); ++written) {
    SCOPED_TRACE(written);
    ASSERT_EQ(cut_child(Op::Rewrite, 0, written), platform::kCutExitStatus);
    EXPECT_FALSE(dir_.exists("DA12305.DBF.refaz"));
    EXPECT_EQ(reopen().outcome, InterruptedWrite::Outcome::None);
    EXPECT_EQ(dir_.read("DA12305.DBF"), original_);
  }
  // The temporary files the cuts left are gone with the next open.
  EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"DA12305.DBF"});
}

TEST_F(BulkWriteTest, RecordSyncedWithItsFolderBeforeTheFirstByteAndRemovedAfterTheTableSync) {
  std::vector<std::string> events;
  platform::set_file_trace([&](const std::string& e) { events.push_back(e); });
  {
    WorkArea area(settings_, &clock_);
    ASSERT_TRUE(area.use("DA12305.DBF", dir_.path()).ok());
    ASSERT_TRUE(run_op(Op::Rewrite, area).ok());
    ASSERT_TRUE(area.commit().ok());
  }
  platform::set_file_trace({});
  auto at = [&](const std::string& prefix, size_t from = 0) {
    for (size_t i = from; i < events.size(); ++i)
      if (events[i].rfind(prefix, 0) == 0) return i;
    return events.size();
  };
  std::string all;
  for (const auto& e : events) all += e + "\n";
  const size_t write_record = at("write DA12305.DBF.refaz.tmp");
  const size_t sync_record = at("sync DA12305.DBF.refaz.tmp");
  const size_t rename = at("rename DA12305.DBF.refaz.tmp DA12305.DBF.refaz");
  const size_t folder = at("sync-folder", rename);
  const size_t first_table_byte = at("write DA12305.DBF ");
  const size_t last_table_sync = [&] {
    size_t last = events.size();
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i] == "sync DA12305.DBF") last = i;
    return last;
  }();
  const size_t removed = at("remove DA12305.DBF.refaz");
  ASSERT_LT(removed, events.size()) << all;
  EXPECT_LT(write_record, sync_record) << all;
  EXPECT_LT(sync_record, rename) << all;
  EXPECT_LT(rename, folder) << all;
  EXPECT_LT(folder, first_table_byte) << "the folder is synced before the table's first byte\n" << all;
  EXPECT_LT(first_table_byte, last_table_sync) << all;
  EXPECT_LT(last_table_sync, removed) << all;
  EXPECT_LT(removed, at("sync-folder", removed)) << all;
}

TEST_F(BulkWriteTest, PendingChangesAreDurableBeforeTheRecordIsWritten) {
  std::vector<std::string> events;
  WorkArea area(settings_, &clock_);
  ASSERT_TRUE(area.use("DA12305.DBF", dir_.path()).ok());
  area.go_to(3);
  ASSERT_TRUE(area.replace(kValor, Value(Number{1, 11, 2})).ok());
  platform::set_file_trace([&](const std::string& e) { events.push_back(e); });
  ASSERT_TRUE(run_op(Op::Propagate, area).ok());
  platform::set_file_trace({});
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].rfind("write DA12305.DBF ", 0), 0u) << events[0];
  const auto record = std::find(events.begin(), events.end(), "sync DA12305.DBF");
  ASSERT_NE(record, events.end());
  EXPECT_LT(record - events.begin(), std::find_if(events.begin(), events.end(), [](const std::string& e) {
                                       return e.rfind("write DA12305.DBF.refaz", 0) == 0;
                                     }) - events.begin());
}

// Records that must not be acted on: kept aside, the table as it was.
struct AsideCase {
  const char* name;
  std::function<void(BulkWriteTest&, std::string& record)> spoil;
  InterruptedWrite::Outcome outcome;
  const char* kept_as;
};

TEST_F(BulkWriteTest, RecordsThatDoNotMatchOrAreDamagedAreKeptAsideAndTheTableLeftAlone) {
  std::string good;
  {
    WorkArea area(settings_, &clock_);
    ASSERT_TRUE(area.use("DA12305.DBF", dir_.path()).ok());
    ASSERT_TRUE(run_op(Op::Rewrite, area).ok());
    good = read_file(record_path());
  }  // closed: the record is gone
  ASSERT_FALSE(good.empty());
  using O = InterruptedWrite::Outcome;
  const std::vector<AsideCase> cases = {
      {"one byte changed", [](BulkWriteTest&, std::string& r) { r[r.size() / 2] ^= 0x20; }, O::Damaged,
       "DA12305.DBF.refaz-danificado"},
      {"cut short", [](BulkWriteTest&, std::string& r) { r.resize(r.size() - 5); }, O::Damaged,
       "DA12305.DBF.refaz-danificado"},
      {"empty", [](BulkWriteTest&, std::string& r) { r.clear(); }, O::Damaged, "DA12305.DBF.refaz-danificado"},
      {"another program's file", [](BulkWriteTest&, std::string& r) { r = "hello, world\n"; }, O::Damaged,
       "DA12305.DBF.refaz-danificado"},
      {"for another table",
       [](BulkWriteTest& t, std::string&) {
         // The same size and count: the header tells them apart.
         std::vector<FieldSpec> f = wide_fields();
         f[8].name = "OBSERVACAO";
         std::vector<std::string> recs(kRecords, std::string(127, ' '));
         t.original_ = dbf_image(f, recs);
       },
       O::Mismatch, "DA12305.DBF.refaz-nao-confere"},
      {"table grown since",
       [](BulkWriteTest& t, std::string&) { t.original_ += std::string(kRecordLength, ' '); },
       O::Mismatch, "DA12305.DBF.refaz-nao-confere"},
  };
  const std::string table = original_;
  for (const AsideCase& c : cases) {
    SCOPED_TRACE(c.name);
    original_ = table;
    std::string record = good;
    c.spoil(*this, record);
    dir_.write("DA12305.DBF", original_);
    dir_.write("DA12305.DBF.refaz", record);
    const InterruptedWrite found = reopen();
    EXPECT_EQ(found.outcome, c.outcome) << found.reason;
    EXPECT_EQ(found.kept_as, c.kept_as);
    EXPECT_FALSE(found.reason.empty());
    EXPECT_FALSE(dir_.exists("DA12305.DBF.refaz"));
    EXPECT_EQ(dir_.read(c.kept_as), record);
    EXPECT_EQ(dir_.read("DA12305.DBF"), original_) << "the table is left as it was";
    ::unlink(dir_.file(c.kept_as).c_str());
  }
  // A name already taken is not replaced: the next one gets a number.
  original_ = table;
  dir_.write("DA12305.DBF", original_);
  dir_.write("DA12305.DBF.refaz-danificado", "older");
  dir_.write("DA12305.DBF.refaz", "junk");
  EXPECT_EQ(reopen().kept_as, "DA12305.DBF.refaz-danificado-2");
  EXPECT_EQ(dir_.read("DA12305.DBF.refaz-danificado"), "older");
}

TEST_F(BulkWriteTest, CodecReadsBackEveryKindAndRefusesEveryCut) {
  WorkArea area(settings_, &clock_);
  ASSERT_TRUE(area.use("DA12305.DBF", dir_.path()).ok());
  const DbfTable& t = area.table();
  const std::vector<BulkWrite> writes = {
      BulkWrite::by_number(kBdin, kBdi, {25.0, 22.5}, {" 20.00", " 19.50"}, true),
      BulkWrite::by_bytes(kValor, kComposicao, kCode, "   41235.77", false),
      BulkWrite::restoring(kValor, {{3, "       1.00"}, {kRecords, "       2.00"}}),
  };
  for (const BulkWrite& w : writes) {
    const std::string bytes = encode_redo_record(t.identity(), w, t);
    std::string damage;
    const std::optional<RedoRecord> back = decode_redo_record(bytes, damage);
    ASSERT_TRUE(back) << damage;
    EXPECT_EQ(back->write.kind, w.kind);
    EXPECT_EQ(back->write.rates, w.rates);
    EXPECT_EQ(back->write.values, w.values);
    EXPECT_EQ(back->write.match_bytes, w.match_bytes);
    EXPECT_EQ(back->write.skip_deleted, w.skip_deleted);
    ASSERT_EQ(back->write.restore.size(), w.restore.size());
    for (size_t i = 0; i < w.restore.size(); ++i) {
      EXPECT_EQ(back->write.restore[i].recno, w.restore[i].recno);
      EXPECT_EQ(back->write.restore[i].bytes, w.restore[i].bytes);
    }
    EXPECT_EQ(check_redo_fields(*back, t), "");
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(decode_redo_record(bytes.substr(0, n), damage)) << n;
  }
  // A restore naming a record the table lacks does not fit it.
  const BulkWrite beyond = BulkWrite::restoring(kValor, {{kRecords + 1, "       1.00"}});
  std::string damage;
  const auto back = decode_redo_record(encode_redo_record(t.identity(), beyond, t), damage);
  ASSERT_TRUE(back);
  EXPECT_NE(check_redo_fields(*back, t), "");
  EXPECT_FALSE(area.bulk_write(beyond).ok());
  EXPECT_FALSE(dir_.exists("DA12305.DBF.refaz")) << "a write refused is not announced";
  // Nor one that writes the field it matches on: redone, it would match its own values.
  EXPECT_FALSE(area.bulk_write(BulkWrite::by_number(kBdin, kBdin, {25.0}, {" 20.00"}, true)).ok());
  EXPECT_FALSE(dir_.exists("DA12305.DBF.refaz"));
}

}  // namespace
}  // namespace lb::table
