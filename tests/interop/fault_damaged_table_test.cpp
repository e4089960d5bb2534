// Damaged proposal tables: cut short in the middle of a record, or with a
// header whose count or lengths lie. Every open ends in a clear Corrupt error
// that names the file and the defect, the file is left byte for byte as it
// was, and dbfdump reports the same defect with a non-zero status.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/core/little_endian.h"
#include "runtime/core/settings.h"
#include "runtime/table/dbf_table.h"
#include "runtime/table/work_area.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/interop/fixtures/proposal_fixture.h"
#include "tests/support/scratch_dir.h"

namespace lb::interop {
namespace {

using table::DbfTable;
using table::WorkArea;

constexpr size_t kH = kProposalHeaderLength, kR = kProposalRecordLength;

struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;  // changes a sound 3-record table
  const char* defect;                       // part of the message expected
};

const Damage kDamages[] = {
    {"cut_in_the_middle_of_record_3", [](std::string& b) { b.resize(kH + 2 * kR + kR / 2); },
     "table truncated: header says 3 records, file holds 2"},
    {"cut_after_the_header", [](std::string& b) { b.resize(kH); },
     "table truncated: header says 3 records, file holds 0"},
    {"count_raised_by_two", [](std::string& b) { le::put_u32(b, 4, 5); },
     "table truncated: header says 5 records, file holds 3"},
    {"count_far_beyond_the_file", [](std::string& b) { le::put_u32(b, 4, 0xFFFFFFFFu); },
     "table truncated: header says 4294967295 records"},
    {"record_length_one_too_long", [](std::string& b) { le::put_u16(b, 10, kR + 1); },
     "record length 71 is not 1 + the field widths"},
    {"record_length_zero", [](std::string& b) { le::put_u16(b, 10, 0); }, "record length 0"},
    {"header_length_beyond_the_file", [](std::string& b) { le::put_u16(b, 8, 0xFFFF); },
     "header length 65535 beyond the file size"},
    {"header_length_below_one_descriptor", [](std::string& b) { le::put_u16(b, 8, 40); }, "header length 40 below 65"},
    {"header_length_inside_the_descriptors", [](std::string& b) { le::put_u16(b, 8, 100); },
     "a field descriptor runs past the header length"},
    {"end_mark_of_descriptors_lost", [](std::string& b) { b[kH - 1] = ' '; },
     "a field descriptor runs past the header length"},
    {"deletion_flag_garbage", [](std::string& b) { b[kH + kR] = 'X'; }, "record 2 has deletion flag"},
    {"end_of_file_mark_inside_the_count", [](std::string& b) { b[kH + 2 * kR] = 0x1A; }, "record 3 has deletion flag"},
    {"another_dialect", [](std::string& b) { b[0] = 0x30; }, "not a dBASE III table"},
    {"shorter_than_a_header", [](std::string& b) { b.resize(20); }, "file shorter than 32 bytes"},
};

void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.name;
}

class DamagedTableTest : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedTableTest, OpenFailsClearlyAndLeavesTheFileAsItWas) {
  testing::ScratchDir dir;
  const std::string path = dir.file("DA12305.DBF");
  ASSERT_TRUE(write_proposal(path, 3).ok());
  std::string bytes = dir.read("DA12305.DBF");
  ASSERT_EQ(bytes.size(), kH + 3 * kR + 1);
  GetParam().apply(bytes);
  dir.write("DA12305.DBF", bytes);

  auto refused = DbfTable::open(path);
  ASSERT_FALSE(refused.ok());
  const Error& e = refused.error();
  EXPECT_EQ(e.kind, ErrorKind::Corrupt);
  EXPECT_NE(e.message().find("DA12305.DBF"), std::string::npos) << e.message();
  EXPECT_NE(e.message().find(GetParam().defect), std::string::npos) << e.message();

  Settings settings;
  WorkArea area(settings, nullptr);
  const Status s = area.use("DA12305.DBF", dir.path());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Corrupt);
  EXPECT_FALSE(area.neterr());
  EXPECT_FALSE(area.used());
  EXPECT_EQ(area.recno(), 0u);

  EXPECT_EQ(dir.read("DA12305.DBF"), bytes) << "a failed open changed the file";

  if (path_exists(built_tool("dbfdump"))) {
    const auto dump = run_command({built_tool("dbfdump"), path}, true);
    EXPECT_EQ(dump.status, 1) << dump.out;
    EXPECT_NE(dump.out.find("DA12305.DBF"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find(GetParam().defect), std::string::npos) << dump.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedTableTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Records beyond the count (an append cut short before the count was
// written) are not damage: the table opens with the count's records.
TEST(DamagedTableTest, RecordsBeyondTheCountAreIgnored) {
  testing::ScratchDir dir;
  const std::string path = dir.file("DA12305.DBF");
  ASSERT_TRUE(write_proposal(path, 3).ok());
  std::string bytes = dir.read("DA12305.DBF");
  le::put_u32(bytes, 4, 2);
  bytes.resize(kH + 2 * kR + kR / 2);  // half of record 3 beyond the count, no end mark
  dir.write("DA12305.DBF", bytes);
  auto opened = DbfTable::open(path);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ(opened->record_count(), 2u);
  EXPECT_FALSE(opened->warnings().empty());
  ASSERT_TRUE(opened->close().ok());
  EXPECT_EQ(dir.read("DA12305.DBF"), bytes) << "an open and close without changes changed the file";
}

}  // namespace
}  // namespace lb::interop
