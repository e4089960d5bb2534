/*
 * Runs DbfTable against small dBASE files in a scratch directory and checks both what the open
 * table returns and the bytes left on disk. Most cases follow one path: build an image, open or
 * create the table, change it through put or append, commit or close with a fixed date, then
 * compare the file or open it again. Fixed dates matter because the header stamp is part of the
 * compared bytes. A table must be closed or out of scope before the same file is reopened, since
 * an open one holds it exclusively.
 */
#include "runtime/table/dbf_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/table/dbf_test_fixture.h"
#include "tests/support/other_process_lock.h"
#include "tests/support/scratch_dir.h"

namespace lb::table {
namespace {

using ::lb::testing::read_file;
using ::lb::testing::ScratchDir;
using testing::dbf_image;
using testing::proposal_fields;
using testing::proposal_record;

// std::tm counts years from 1900 and months from 0, so day(2026, 12, 20) yields 126, 11, 20. The
// header stores the month from 1, which is why the stamp expected for that date is 126, 12, 20.
std::tm day(int y, int m, int d) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  return t;
}

// Gives each test a fresh two-record table, the second flagged deleted. image_ keeps the bytes as
// first written, the baseline for checks that nothing else in the file moved.
class DbfTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dbf_image(proposal_fields(),
                       {proposal_record("0001", "001", "01.001.0001-0", "10.00", "0.00", "25.00", "0.00"),
                        proposal_record("0001", "002", "02.010.0005-1", "2.50", "150.00", "25.00", "20.00")},
                       {false, true});
    dir_.write("DA12305.DBF", image_);
    path_ = dir_.file("DA12305.DBF");
  }
  ScratchDir dir_;
  std::string image_;
  std::string path_;
};

TEST_F(DbfTableTest, ReadsTypedFieldsWithTheirWidth) {
  auto t = DbfTable::open(path_);
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->record_count(), 2u);
  EXPECT_EQ(t->field_index("valor"), 5);
  EXPECT_EQ(t->field_index("nada"), -1);
  EXPECT_FALSE(t->deleted(1));
  EXPECT_TRUE(t->deleted(2));
  auto comp = t->get(1, t->field_index("COMPOSICAO"));
  EXPECT_EQ(std::get<std::string>(*comp), "01.001.0001-0");
  auto orc = t->get(1, t->field_index("ORCAMENTO"));
  EXPECT_EQ(std::get<std::string>(*orc), "0001");
  // The Number carries the field's declared width and decimals besides the value, so 150.00 comes
  // back as 150 with 14 and 2.
  auto valor = std::get<Number>(*t->get(2, 5));
  EXPECT_EQ(valor.value, 150.0);
  EXPECT_EQ(valor.width, 14);
  EXPECT_EQ(valor.decimals, 2);
  EXPECT_EQ(t->number(2, 4), 2.5);
}

// A write changes exactly the field's bytes; commit writes it and stamps the
// date (the count stays: nothing was appended); everything else stays byte
// for byte, and a close after it has nothing left to write.
TEST_F(DbfTableTest, WriteChangesOnlyTheFieldAndCommitStampsTheHeader) {
  auto t = DbfTable::open(path_);
  ASSERT_TRUE(t);
  // The value's own format (10 wide, 1 decimal) differs from the field's on purpose: the stored
  // text must follow the field, 14 wide with 2 decimals.
  ASSERT_TRUE(t->put(1, 5, Number{1234.5, 10, 1}));
  EXPECT_EQ(t->field_bytes(1, 5), "       1234.50");
  std::string expected = image_;
  const size_t at = 321 + 1 + 4 + 3 + 13 + 2 + 10;  // H = 32 * 9 + 33, flag, the fields before VALOR
  expected.replace(at, 14, "       1234.50");
  ASSERT_TRUE(t->commit(day(2026, 12, 20)));
  expected[1] = static_cast<char>(126);
  expected[2] = 12;
  expected[3] = 20;
  EXPECT_EQ(read_file(path_), expected);
  // The later date must not reach the file: the commit left no change waiting for a stamp, so the
  // header keeps 2026-12-20.
  ASSERT_TRUE(t->close(day(2027, 1, 1)));
  EXPECT_EQ(read_file(path_), expected);
}

TEST_F(DbfTableTest, TooWideValueIsRefusedBeforeAnythingIsWritten) {
  auto t = DbfTable::open(path_);
  ASSERT_TRUE(t);
  auto bdin = t->field_index("BDIN");
  Status s = t->put(2, bdin, Number{1000, 10, 2});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, ErrorKind::DataWidth);
  EXPECT_EQ(s.error().file, path_);
  // UNIDADE is 2 bytes wide and the text has 3; it is refused, not cut to fit.
  Status c = t->put(1, t->field_index("UNIDADE"), std::string("m2x"));
  EXPECT_EQ(c.error().kind, ErrorKind::DataWidth);
  EXPECT_FALSE(t->changed());
  ASSERT_TRUE(t->close(day(2026, 12, 20)));
  EXPECT_EQ(read_file(path_), image_) << "an unchanged table is left as it was, date included";
}

TEST_F(DbfTableTest, CreateAndAppendFollowTheSafeOrder) {
  std::vector<DbfField> fields = {{"nome", FieldType::Character, 3, 0, 0}, {"preco", FieldType::Numeric, 6, 2, 0}};
  const std::string p = dir_.file("NOVA.DBF");
  {
    auto t = DbfTable::create(p, fields, day(2026, 1, 2));
    ASSERT_TRUE(t) << t.error().message();
    // 32 bytes of fixed header, two 32-byte field descriptors, the header terminator and the end
    // mark: 98 bytes with no records.
    EXPECT_EQ(read_file(p).size(), 32u + 64u + 1u + 1u);
    auto r1 = t->append({std::string("ab"), Number{1.5, 10, 2}});
    ASSERT_TRUE(r1);
    EXPECT_EQ(*r1, 1u);
    // Four characters for a 3-byte field. The refused append must not use up a record number, so
    // the next append still starts at 2.
    auto bad = t->append({std::string("abcd")});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ErrorKind::DataWidth);
    auto r2 = t->append_blank(2);
    ASSERT_TRUE(r2);
    EXPECT_EQ(*r2, 2u);
    ASSERT_TRUE(t->put(3, 0, std::string("zz")));
    ASSERT_TRUE(t->close(day(2026, 1, 3)));
  }
  std::string bytes = read_file(p);
  ASSERT_EQ(bytes.size(), 97u + 3u * 10u + 1u);
  // Records are 10 bytes: flag, 3 for the text, 6 for the number. Record 2 was never filled and
  // stays blank, including its deletion flag.
  EXPECT_EQ(bytes.substr(97), std::string(" ab   1.50") + std::string(10, ' ') + " zz       " + "\x1A");
  // Byte 4 is the low byte of the record count. Byte 3 is the stamped day: 3 from the close, where
  // create had been given 2.
  EXPECT_EQ(bytes[4], 3);
  EXPECT_EQ(bytes[3], 3);
  auto again = DbfTable::open(p);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE(again->warnings().empty());
  EXPECT_EQ(again->number(1, 1), 1.5);
}

// One record at a time, well past the first mapping: each new record is
// readable at once, the earlier ones keep their bytes, and the file holds
// exactly the records, the end mark and the count.
TEST_F(DbfTableTest, SingleAppendsStayReadableAsTheFileGrows) {
  std::vector<DbfField> fields = {{"texto", FieldType::Character, 250, 0, 0}, {"n", FieldType::Numeric, 8, 0, 0}};
  const std::string p = dir_.file("LONGA.DBF");
  // At 259 bytes a record this makes 3,108,000 bytes, below the 4 MiB batch limit, so the appended
  // records wait in memory until the close.
  const uint32_t kRecords = 12000;  // about 3 MB: the mapping grows twice
  {
    auto t = DbfTable::create(p, fields, day(2026, 1, 2));
    ASSERT_TRUE(t) << t.error().message();
    for (uint32_t i = 1; i <= kRecords; ++i) {
      auto r = t->append({std::string(i % 7 == 0 ? "seventh" : "line"), Number{static_cast<double>(i), 8, 0}});
      ASSERT_TRUE(r) << r.error().message();
      ASSERT_EQ(*r, i);
      ASSERT_EQ(t->number(i, 1), static_cast<double>(i));
    }
    // Samples records 1, 998, 1995 and so on once growth is over, to catch earlier rows damaged
    // when the image was enlarged.
    for (uint32_t i = 1; i <= kRecords; i += 997) EXPECT_EQ(t->number(i, 1), static_cast<double>(i));
    ASSERT_TRUE(t->close(day(2026, 1, 3)));
  }
  const std::string bytes = read_file(p);
  const size_t header = 32 + 2 * 32 + 1, length = 1 + 250 + 8;
  ASSERT_EQ(bytes.size(), header + kRecords * length + 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  auto again = DbfTable::open(p);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE(again->warnings().empty());
  EXPECT_EQ(again->record_count(), kRecords);
  // Integer division gives 11998, the last multiple of 7 and so the last "seventh" row; the
  // trailing space shows the text is blank-padded.
  EXPECT_EQ(again->field_bytes(kRecords / 7 * 7, 0).substr(0, 8), "seventh ");
  EXPECT_EQ(again->field_bytes(kRecords, 0).substr(0, 5), "line ");
  EXPECT_EQ(again->number(kRecords, 1), static_cast<double>(kRecords));
}

// Bytes beyond the header's count (an interrupted append) are tolerated at
// open and replaced by the first append.
TEST_F(DbfTableTest, AppendReplacesDataBeyondTheCount) {
  std::string image = image_;
  // The count is stored low byte first from byte 4, so this one byte lowers it from 2 to 1.
  image[4] = 1;  // the second record is beyond the count now
  dir_.write("MEIO.DBF", image);
  const std::string p = dir_.file("MEIO.DBF");
  {
    auto t = DbfTable::open(p);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_FALSE(t->warnings().empty());
    auto r = t->append_blank();
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, 2u);
    // The leftover record held 150.00 here; reading 0 shows the append put a blank row in its
    // place instead of taking the old bytes back.
    EXPECT_EQ(t->number(2, t->field_index("VALOR")), 0);
    ASSERT_TRUE(t->close(day(2026, 1, 3)));
  }
  // One 64-byte record took the place of another, followed by the end mark, so the length is
  // unchanged.
  EXPECT_EQ(read_file(p).size(), image.size());
  auto again = DbfTable::open(p);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_TRUE(again->warnings().empty());
  EXPECT_EQ(again->record_count(), 2u);
  EXPECT_FALSE(again->deleted(2));
}

TEST_F(DbfTableTest, DamagedFileIsRefusedNamingFileAndDefect) {
  // Dropping 30 bytes removes the end mark and 29 bytes of record 2. The 99 bytes left after the
  // 321-byte header hold one whole 64-byte record, hence "file holds 1".
  dir_.write("CURTO.DBF", image_.substr(0, image_.size() - 30));
  auto t = DbfTable::open(dir_.file("CURTO.DBF"));
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().kind, ErrorKind::Corrupt);
  EXPECT_NE(t.error().message().find("CURTO.DBF"), std::string::npos) << t.error().message();
  EXPECT_NE(t.error().detail.find("header says 2 records, file holds 1"), std::string::npos);
  dir_.write("VAZIO.DBF", "");
  EXPECT_EQ(DbfTable::open(dir_.file("VAZIO.DBF")).error().kind, ErrorKind::Corrupt);
}

// Another holder of the file: a second open here, or another process with flock.
TEST_F(DbfTableTest, HeldFileIsInUse) {
  {
    auto first = DbfTable::open(path_);
    ASSERT_TRUE(first);
    auto second = DbfTable::open(path_);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, ErrorKind::InUse);
  }
  // The block above has ended, so the first table's destructor has released the file and the other
  // process can lock it.
  lb::testing::OtherProcessHolding other(path_, lb::testing::LockKind::Flock);
  ASSERT_TRUE(other.held());
  auto held = DbfTable::open(path_);
  EXPECT_FALSE(held);
  if (!held) {
    EXPECT_EQ(held.error().kind, ErrorKind::InUse);
  }
  other.release();
  // The temporary table closes at the end of this statement; opening it shows that the refused
  // attempts left no lock behind.
  EXPECT_TRUE(DbfTable::open(path_));
}

}  // namespace
}  // namespace lb::table
