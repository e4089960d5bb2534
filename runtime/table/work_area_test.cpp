#include "runtime/table/work_area.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/platform/file_writes.h"
#include "runtime/table/dbf_test_fixture.h"
#include "runtime/table/workspace.h"
#include "tests/support/other_process_lock.h"
#include "tests/support/scratch_dir.h"

namespace lb::table {
namespace {

using ::lb::testing::read_file;
using ::lb::testing::ScratchDir;
using testing::dbf_image;
using testing::proposal_fields;
using testing::proposal_record;

// Two budgets; records 5 and 6 are deleted, 6 has the smallest composition.
std::string two_budgets() {
  return dbf_image(proposal_fields(),
                   {proposal_record("0001", "001", "01.001.0001-0", "10.00", "0.00", "25.00", "0.00"),
                    proposal_record("0001", "002", "02.010.0005-1", "2.50", "0.00", "25.00", "0.00"),
                    proposal_record("0001", "003", "01.001.0001-0", "1.00", "0.00", "30.00", "0.00"),
                    proposal_record("0002", "001", "01.001.0001-0", "4.00", "0.00", "25.00", "0.00"),
                    proposal_record("0002", "002", "01.002.0001-3", "5.00", "0.00", "25.00", "0.00"),
                    proposal_record("0002", "003", "00.500.0001-9", "6.00", "0.00", "25.00", "0.00")},
                   {false, false, false, false, true, true});
}

class WorkAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("da12305.dbf", two_budgets());
    settings_.deleted = true;
  }
  // Record numbers met from the current position to EOF.
  std::vector<uint32_t> walk() {
    std::vector<uint32_t> out;
    for (int guard = 0; !area_.eof() && guard < 100; ++guard) {
      out.push_back(area_.recno());
      area_.skip(1);
    }
    return out;
  }
  std::vector<uint32_t> from_top() {
    area_.go_top();
    return walk();
  }
  ScratchDir dir_;
  Settings settings_;
  platform::VirtualClock clock_{2026, 12, 20};
  WorkArea area_{settings_, &clock_};
};

using Recnos = std::vector<uint32_t>;

TEST_F(WorkAreaTest, RecordOrderPassesOverDeletedRecordsWhileTheFilterIsOn) {
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  EXPECT_FALSE(area_.neterr());
  EXPECT_EQ(area_.alias(), "DA12305");
  EXPECT_EQ(area_.recno(), 1u);
  EXPECT_EQ(from_top(), (Recnos{1, 2, 3, 4}));
  EXPECT_TRUE(area_.eof());
  EXPECT_EQ(area_.recno(), 7u);
  EXPECT_EQ(area_.lastrec(), 6u);
  settings_.deleted = false;
  EXPECT_EQ(from_top(), (Recnos{1, 2, 3, 4, 5, 6}));
  settings_.deleted = true;

  area_.skip(-1);  // from EOF to the last visible record
  EXPECT_EQ(area_.recno(), 4u);
  area_.go_top();
  area_.skip(-1);
  EXPECT_TRUE(area_.bof());
  EXPECT_FALSE(area_.eof());
  EXPECT_EQ(area_.recno(), 1u);

  area_.go_to(5);  // a deleted record is still reached by number
  EXPECT_EQ(area_.recno(), 5u);
  EXPECT_TRUE(area_.deleted());
  EXPECT_FALSE(area_.eof());
  for (int64_t n : {0, 7, 99, -1}) {
    area_.go_to(n);
    EXPECT_TRUE(area_.eof()) << n;
    EXPECT_EQ(area_.recno(), 7u) << n;
    EXPECT_FALSE(area_.deleted());
  }
  // At EOF fields read blank and cannot be replaced.
  EXPECT_EQ(std::get<std::string>(*area_.get("orcamento")), "    ");
  EXPECT_EQ(std::get<Number>(*area_.get("valor")).value, 0.0);
  EXPECT_FALSE(area_.replace("valor", Number{1, 10, 0}));
}

TEST_F(WorkAreaTest, IndexOrderKeepsEqualKeysInRecordOrderAndSkipsDeleted) {
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  ASSERT_TRUE(area_.create_index("compi", "composicao+orcamento", dir_.path()));
  // Positioned on the first visible record of the new order (record 6 is first but deleted).
  EXPECT_EQ(area_.recno(), 1u);
  EXPECT_EQ(area_.index_count(), 1u);
  EXPECT_EQ(walk(), (Recnos{1, 3, 4, 2}));
  settings_.deleted = false;
  EXPECT_EQ(from_top(), (Recnos{6, 1, 3, 4, 5, 2}));
  settings_.deleted = true;
  // Skipping from a record reached by number follows the index.
  area_.go_to(3);
  area_.skip(1);
  EXPECT_EQ(area_.recno(), 4u);
  area_.skip(-2);
  EXPECT_EQ(area_.recno(), 1u);
  area_.skip(-1);
  EXPECT_TRUE(area_.bof());
  EXPECT_EQ(area_.recno(), 1u);

  ASSERT_TRUE(area_.create_index("indice", "orcamento+nordem+composicao", dir_.path()));
  EXPECT_EQ(area_.index_count(), 1u) << "the other index is closed";
  EXPECT_EQ(walk(), (Recnos{1, 2, 3, 4}));
  ASSERT_TRUE(area_.create_index("indice", " ORCAMENTO + Composicao ", dir_.path()));
  EXPECT_EQ(walk(), (Recnos{1, 3, 2, 4}));
  EXPECT_EQ(area_.controlling()->expression(), " ORCAMENTO + Composicao ");
}

// Records taken in bulk are the ones skip(1) meets, and the area is left
// where as many skip(1) would leave it, in record and index order, with the
// deleted filter on and off, a few at a time or all at once.
TEST_F(WorkAreaTest, RecordsTakenInBulkAreTheOnesSkipMeets) {
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  for (bool indexed : {false, true}) {
    if (indexed) {
      ASSERT_TRUE(area_.create_index("compi", "composicao+orcamento", dir_.path()));
    }
    for (bool filtered : {true, false}) {
      settings_.deleted = filtered;
      const Recnos want = from_top();
      for (size_t most : {size_t{1}, size_t{2}, size_t{4}, size_t{100}}) {
        SCOPED_TRACE(std::string(indexed ? "index order" : "record order") + (filtered ? ", filter on" : ", filter off") +
                     ", " + std::to_string(most) + " at a time");
        area_.go_top();
        Recnos got;
        while (area_.take_records(got, most) > 0) {
          if (!area_.eof()) {
            EXPECT_EQ(area_.recno(), want[got.size()]) << "where the area stands";
          }
        }
        EXPECT_EQ(got, want);
        EXPECT_TRUE(area_.eof());
        EXPECT_FALSE(area_.bof());
        area_.skip(-1);
        EXPECT_EQ(area_.recno(), want.back()) << "skip(-1) from the end";
      }
    }
  }
}

TEST_F(WorkAreaTest, SeekMatchesVisiblePrefixesExactOrSoft) {
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  ASSERT_TRUE(area_.create_index("compi", "composicao+orcamento", dir_.path()));
  struct Case {
    const char* key;
    bool deleted_filter;
    bool found;
    uint32_t soft;  // record with soft seek on (7: EOF)
  };
  const Case cases[] = {
      {"01.001.0001-0", true, true, 1},
      {"01.001", true, true, 1},
      {"01.001.0001-00002", true, true, 4},
      {"01.001.0001-000029999", true, true, 4},  // longer than the key: compared over the key
      {"", true, true, 1},
      {"01.002", true, false, 2},  // the only match is deleted
      {"00", true, false, 1},
      {"00", false, true, 6},
      {"01.0015", true, false, 2},
      {"99", true, false, 7},
  };
  for (const auto& c : cases) {
    settings_.deleted = c.deleted_filter;
    for (bool soft : {false, true}) {
      settings_.softseek = soft;
      area_.go_top();
      bool found = area_.seek(c.key);
      EXPECT_EQ(found, c.found) << c.key << " soft " << soft;
      EXPECT_EQ(area_.found(), c.found) << c.key;
      uint32_t expected = (c.found || soft) ? c.soft : 7;
      EXPECT_EQ(area_.recno(), expected) << c.key << " soft " << soft;
      EXPECT_EQ(area_.eof(), expected == 7) << c.key << " soft " << soft;
    }
  }
  settings_.deleted = true;
  settings_.softseek = false;
  // Walking on from a found key stays in index order.
  ASSERT_TRUE(area_.seek("01.001.0001-00002"));
  area_.skip(1);
  EXPECT_EQ(area_.recno(), 2u);
  area_.order_list_clear();
  EXPECT_FALSE(area_.seek("01"));
  EXPECT_TRUE(area_.eof()) << "no controlling index";
}

TEST_F(WorkAreaTest, SwitchingIndexesWithClearAndAdd) {
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  ASSERT_TRUE(area_.create_index("compi", "composicao+orcamento", dir_.path()));
  ASSERT_TRUE(area_.create_index("indice", "orcamento+composicao", dir_.path()));
  area_.go_to(2);
  area_.order_list_clear();
  EXPECT_EQ(area_.index_count(), 0u);
  EXPECT_EQ(area_.controlling(), nullptr);
  EXPECT_EQ(area_.recno(), 2u) << "the pointer stays";
  EXPECT_TRUE(std::filesystem::exists(dir_.file("compi.ntx")));
  area_.skip(1);
  EXPECT_EQ(area_.recno(), 3u) << "record order";

  ASSERT_TRUE(area_.order_list_add("COMPI", dir_.path())) << "found without regard to case";
  EXPECT_EQ(area_.recno(), 1u) << "first visible record of the added index";
  EXPECT_EQ(walk(), (Recnos{1, 3, 4, 2}));
  ASSERT_TRUE(area_.order_list_add("indice", dir_.path()));
  EXPECT_EQ(area_.index_count(), 2u);
  EXPECT_EQ(area_.controlling()->expression(), "composicao+orcamento") << "the first stays controlling";

  area_.order_list_clear();
  Status missing = area_.order_list_add("nada", dir_.path());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::Open);

  // An index file that names records the table lacks is refused.
  const char keys[] = "aaaabbbbccccdddd";
  ASSERT_TRUE(NtxIndex::write(dir_.file("big.ntx"), "orcamento", 4, keys, 4, "test"));
  {
    auto t = DbfTable::create(dir_.file("SMALL.DBF"), {{"ORCAMENTO", FieldType::Character, 4, 0, 0}}, std::tm{});
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->append({std::string("aaaa")}));
  }
  ASSERT_TRUE(area_.use("small.dbf", dir_.path()));
  Status stale = area_.order_list_add("big", dir_.path());
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().kind, ErrorKind::Corrupt);
}

// Two indexes built at once leave what the two builds one after the other
// leave: the same files, the second open and controlling on its first
// record, the first closed and taken back. A build refused (its file held by
// another copy) leaves neither open and names the first refused in order.
TEST_F(WorkAreaTest, APairOfIndexesBuiltAtOnce) {
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  ASSERT_TRUE(area_.create_index("compi", "composicao+orcamento", dir_.path()));
  ASSERT_TRUE(area_.create_index("indice", "orcamento+composicao", dir_.path()));
  const std::string compi = read_file(dir_.file("compi.ntx")), indice = read_file(dir_.file("indice.ntx"));
  std::filesystem::remove(dir_.file("compi.ntx"));
  std::filesystem::remove(dir_.file("indice.ntx"));

  ASSERT_TRUE(area_.create_index_pair("compi", "composicao+orcamento", "indice", "orcamento+composicao", dir_.path()));
  EXPECT_EQ(read_file(dir_.file("compi.ntx")), compi);
  EXPECT_EQ(read_file(dir_.file("indice.ntx")), indice);
  EXPECT_EQ(area_.index_count(), 1u);
  EXPECT_EQ(area_.controlling()->expression(), "orcamento+composicao");
  EXPECT_EQ(area_.recno(), 1u);
  EXPECT_EQ(walk(), (Recnos{1, 3, 2, 4}));
  area_.order_list_clear();
  ASSERT_TRUE(area_.order_list_add("compi", dir_.path()));
  EXPECT_EQ(walk(), (Recnos{1, 3, 4, 2}));

  ASSERT_TRUE(area_.close());  // which lets the two files go
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  for (const char* held : {"compi.ntx", "indice.ntx"}) {
    lb::testing::OtherProcessHolding other(dir_.file(held), lb::testing::LockKind::Both);
    ASSERT_TRUE(other.held());
    Status s = area_.create_index_pair("compi", "composicao+orcamento", "indice", "orcamento+composicao", dir_.path());
    ASSERT_FALSE(s) << held;
    EXPECT_EQ(s.error().kind, ErrorKind::InUse) << held;
    EXPECT_NE(s.error().message().find(held), std::string::npos) << s.error().message();
    EXPECT_EQ(area_.index_count(), 0u) << held;
    EXPECT_EQ(area_.controlling(), nullptr) << held;
  }
  Status bad = area_.create_index_pair("compi", "composicao+nada", "a/b", "orcamento", dir_.path());
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("nada"), std::string::npos) << bad.error().message();
}

// Work done while a pair is built: fields outside both keys may be
// replaced, a key field and an append are refused; the indexes are those of
// the keys as they were. Work that fails leaves neither index open.
TEST_F(WorkAreaTest, WorkWhileAPairIsBuilt) {
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  const int bdin = area_.field_pos("bdin") - 1, composicao = area_.field_pos("composicao") - 1;
  auto meanwhile = [&]() -> Status {
    for (area_.go_top(); !area_.eof(); area_.skip(1))
      if (Status s = area_.replace(bdin, Number{20, 6, 2}); !s) return s;
    area_.go_top();
    Status key = area_.replace(composicao, std::string("00.000.0000-0"));
    EXPECT_FALSE(key);
    if (!key) {
      EXPECT_NE(key.error().message().find("being indexed"), std::string::npos) << key.error().message();
    }
    EXPECT_FALSE(area_.append_blank());
    return {};
  };
  ASSERT_TRUE(area_.create_index_pair("compi", "composicao+orcamento", "indice", "orcamento+composicao", dir_.path(),
                                      meanwhile));
  EXPECT_EQ(walk(), (Recnos{1, 3, 2, 4}));
  for (uint32_t r = 1; r <= 4; ++r) EXPECT_EQ(area_.table().field_bytes(r, bdin), " 20.00") << r;
  EXPECT_EQ(area_.lastrec(), 6u);
  // Afterwards the key fields may change again.
  area_.go_to(1);
  EXPECT_TRUE(area_.replace(composicao, std::string("01.001.0001-0")));

  auto fails = [] {
    return Status(make_error(ErrorKind::Write, "REPLACE", "x", "disk full", Allowed::RetryOrDefault));
  };
  Status failed =
      area_.create_index_pair("compi", "composicao+orcamento", "indice", "orcamento+composicao", dir_.path(), fails);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::Write);
  EXPECT_EQ(area_.index_count(), 0u);
  EXPECT_EQ(area_.controlling(), nullptr);
}

// A key field replaced under an index built from the table (which reads
// its keys there): the index keeps the keys it was built on, so its order
// stays sound and the file it saves after an append walks in key order.
TEST_F(WorkAreaTest, AKeyFieldReplacedUnderAnIndexBuiltFromTheTable) {
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  ASSERT_TRUE(area_.create_index("compi", "composicao+orcamento", dir_.path()));
  const int composicao = area_.field_pos("composicao") - 1;
  area_.go_to(2);  // 02.010.0005-1, last in key order
  ASSERT_TRUE(area_.replace(composicao, std::string("00.000.0000-0")));
  EXPECT_EQ(from_top(), (Recnos{1, 3, 4, 2}));
  EXPECT_TRUE(area_.seek("02.010"));
  EXPECT_EQ(area_.recno(), 2u);
  ASSERT_TRUE(area_.append({std::string("0003"), std::string("001"), std::string("01.001.0001-0")}));
  EXPECT_EQ(from_top(), (Recnos{1, 3, 4, 7, 2}));
  ASSERT_TRUE(area_.close());
  auto saved = NtxIndex::open(dir_.file("compi.ntx"), "test");
  ASSERT_TRUE(saved) << saved.error().message();
  ASSERT_EQ(saved->size(), 7u);
  for (size_t i = 1; i < saved->size(); ++i) EXPECT_LE(saved->key(i - 1), saved->key(i)) << i;
}

// An index closed by ORDLISTCLEAR stays held and is taken back without
// reading its file; a file replaced meanwhile (another inode) is read anew.
TEST_F(WorkAreaTest, ClosedIndexesStayHeldAndAreTakenBack) {
  auto held = [&](const char* name) {
    const int fd = ::open(dir_.file(name).c_str(), O_RDONLY);
    const bool refused = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) ::close(fd);
    return refused;
  };
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  ASSERT_TRUE(area_.create_index("compi", "composicao+orcamento", dir_.path()));
  ASSERT_TRUE(area_.create_index("indice", "orcamento+composicao", dir_.path()));
  EXPECT_TRUE(held("compi.ntx")) << "closed by the second build, still held";
  area_.order_list_clear();
  dir_.write("junk.ntx", "junk");
  {
    std::FILE* f = std::fopen(dir_.file("compi.ntx").c_str(), "r+b");  // same file, bytes spoilt
    ASSERT_NE(f, nullptr);
    std::fputs("junk", f);
    std::fclose(f);
  }
  ASSERT_TRUE(area_.order_list_add("compi", dir_.path()));
  EXPECT_EQ(walk(), (Recnos{1, 3, 4, 2}));
  area_.order_list_clear();
  ASSERT_TRUE(area_.order_list_add("indice", dir_.path()));
  EXPECT_EQ(walk(), (Recnos{1, 3, 2, 4}));

  area_.order_list_clear();
  std::filesystem::rename(dir_.file("junk.ntx"), dir_.file("compi.ntx"));
  Status replaced = area_.order_list_add("compi", dir_.path());
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().kind, ErrorKind::Corrupt);

  ASSERT_TRUE(area_.close());
  EXPECT_FALSE(held("indice.ntx"));
}

// Records appended through the area take their place in the open index at
// once; moving from them by number and by skip stays inside the position
// cache (ASan watched it overflow), and the saved index belongs to the table.
TEST_F(WorkAreaTest, AppendThroughTheAreaKeepsTheIndexAndPositionsRight) {
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  ASSERT_TRUE(area_.create_index("compi", "composicao+orcamento", dir_.path()));
  area_.go_to(3);
  area_.skip(1);  // builds the position cache for six records
  EXPECT_EQ(area_.recno(), 4u);
  auto seventh = area_.append({std::string("0001"), std::string("009"), std::string("01.001.0001-0")});
  ASSERT_TRUE(seventh) << seventh.error().message();
  EXPECT_EQ(*seventh, 7u);
  EXPECT_EQ(area_.recno(), 7u) << "the new record is current";
  area_.skip(1);
  EXPECT_EQ(area_.recno(), 4u);
  ASSERT_TRUE(area_.append({std::string("0003"), std::string("001"), std::string("00.000.0000-0")}));
  ASSERT_TRUE(area_.append_blank());
  EXPECT_EQ(area_.recno(), 9u);
  area_.skip(1);
  EXPECT_EQ(area_.recno(), 8u);
  area_.go_to(7);
  area_.skip(-1);
  EXPECT_EQ(area_.recno(), 3u);
  const Recnos order{9, 8, 1, 3, 7, 4, 2};
  EXPECT_EQ(from_top(), order);
  // An index closed by ORDLISTCLEAR follows the appends as well.
  area_.order_list_clear();
  ASSERT_TRUE(area_.append({std::string("0001"), std::string("010"), std::string("01.001.0001-0")}));
  ASSERT_TRUE(area_.order_list_add("compi", dir_.path()));
  EXPECT_EQ(from_top(), (Recnos{9, 8, 1, 3, 7, 10, 4, 2}));
  ASSERT_TRUE(area_.close());

  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  EXPECT_EQ(area_.lastrec(), 10u);
  ASSERT_TRUE(area_.order_list_add("compi", dir_.path()));
  EXPECT_EQ(from_top(), (Recnos{9, 8, 1, 3, 7, 10, 4, 2}));
}

// An index file of another table under the name this table uses (another
// copy of the program built it) is refused: wrong key, an entry too many or
// too few, or entries whose keys are not this table's.
TEST_F(WorkAreaTest, AnIndexOfAnotherTableIsRefused) {
  std::string other = two_budgets();
  const size_t composicao_of_2 = 321 + 64 + 1 + 4 + 3;
  other.replace(composicao_of_2, 13, "09.999.9999-9");
  dir_.write("OTHER.DBF", other);
  dir_.write("ONE.DBF",
             dbf_image(proposal_fields(), {proposal_record("0001", "001", "01.001.0001-0", "1", "1", "1", "1")}));
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  ASSERT_TRUE(area_.create_index("compi", "composicao+orcamento", dir_.path()));
  ASSERT_TRUE(area_.close());
  const char keys[] = "000100010001000100010001";
  ASSERT_TRUE(NtxIndex::write(dir_.file("alien.ntx"), "codigo", 4, keys, 6, "test"));
  struct Case {
    const char* table;
    const char* index;
    const char* why;
  };
  const Case cases[] = {
      {"OTHER.DBF", "compi", "holds another key"},
      {"ONE.DBF", "compi", "6 entries for 1 records"},
      {"OTHER.DBF", "alien", "key 'codigo' of 4 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table + std::string(" ") + c.index);
    ASSERT_TRUE(area_.use(c.table, dir_.path()));
    Status s = area_.order_list_add(c.index, dir_.path());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, ErrorKind::Corrupt);
    EXPECT_NE(s.error().detail.find(c.why), std::string::npos) << s.error().detail;
    EXPECT_EQ(area_.index_count(), 0u);
  }
}

// Two copies of the program in one folder build the same index name: while
// one holds its index the other's build is refused as in use and the file
// stays the holder's; once it lets go the build goes through.
TEST_F(WorkAreaTest, TwoProcessesBuildingTheSameIndexName) {
  dir_.write("OTHER.DBF", two_budgets());
  {
    WorkArea theirs(settings_, nullptr);  // the other copy's build, left on disk
    ASSERT_TRUE(theirs.use("OTHER.DBF", dir_.path()));
    ASSERT_TRUE(theirs.create_index("compi", "composicao+orcamento", dir_.path()));
  }
  const std::string theirs = read_file(dir_.file("compi.ntx"));
  // The other copy holds its index as every open does: both locks.
  lb::testing::OtherProcessHolding other(dir_.file("compi.ntx"), lb::testing::LockKind::Both);
  ASSERT_TRUE(other.held());

  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  Status s = area_.create_index("compi", "orcamento+composicao", dir_.path());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, ErrorKind::InUse) << s.error().message();
  EXPECT_TRUE(s.error().can_retry);
  EXPECT_EQ(read_file(dir_.file("compi.ntx")), theirs);
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir_.path())) ++files;
  EXPECT_EQ(files, 3u) << "no temporary file left";

  other.release();
  ASSERT_TRUE(area_.create_index("compi", "orcamento+composicao", dir_.path()));
  EXPECT_NE(read_file(dir_.file("compi.ntx")), theirs);
}

TEST_F(WorkAreaTest, CreateIndexReplacesAFileOfAnyCase) {
  dir_.write("INDICE.NTX", "junk");
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  ASSERT_TRUE(area_.create_index("indice", "orcamento+composicao", dir_.path()));
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir_.path())) files += e.path().extension() != ".dbf";
  EXPECT_EQ(files, 1);
  EXPECT_NE(read_file(dir_.file("INDICE.NTX")), "junk");
  for (const char* bad : {"orcamento+", "orcamento+nada", "quantidade", ""}) {
    Status s = area_.create_index("x", bad, dir_.path());
    ASSERT_FALSE(s) << bad;
    EXPECT_EQ(s.error().kind, ErrorKind::Argument) << bad;
  }
}

TEST_F(WorkAreaTest, ReplaceByNameAndHeaderStampOnClose) {
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  const std::string before = read_file(dir_.file("da12305.dbf"));
  area_.go_to(2);
  Status wide = area_.replace("Valor", Number{1e12, 10, 2});
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().kind, ErrorKind::DataWidth);
  EXPECT_EQ(read_file(dir_.file("da12305.dbf")), before);
  EXPECT_FALSE(area_.replace("nada", Number{1, 10, 2}));
  ASSERT_TRUE(area_.replace("bdin", Number{22.5, 10, 2}));
  auto v = std::get<Number>(*area_.get("BDIN"));
  EXPECT_EQ(v.value, 22.5);
  EXPECT_EQ(v.width, 6);
  EXPECT_EQ(area_.field_pos("bdin"), 8);
  EXPECT_EQ(area_.field_pos("nada"), 0);
  EXPECT_TRUE(area_.rlock());
  ASSERT_TRUE(area_.close());
  EXPECT_FALSE(area_.used());
  EXPECT_FALSE(area_.rlock());
  const std::string after = read_file(dir_.file("da12305.dbf"));
  EXPECT_EQ(after[1], 126);  // the runtime clock's day, 2026-12-20
  EXPECT_EQ(after[2], 12);
  EXPECT_EQ(after[3], 20);
  EXPECT_EQ(after[4], 6);
  EXPECT_EQ(after.substr(4), [&] {
    std::string b = before.substr(4);
    b.replace(321 + 64 + 53 - 4, 6, " 22.50");  // record 2, BDIN
    return b;
  }());
}

TEST_F(WorkAreaTest, CommitPutsChangesAndTheHeaderStampOnDiskWhileOpen) {
  EXPECT_TRUE(area_.commit());  // unused area: nothing to do
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  area_.go_to(2);
  ASSERT_TRUE(area_.replace("bdin", Number{22.5, 6, 2}));
  ASSERT_TRUE(area_.commit());
  EXPECT_TRUE(area_.used());
  const std::string now = read_file(dir_.file("da12305.dbf"));
  EXPECT_EQ(now.substr(1, 3), std::string("\x7e\x0c\x14", 3));  // 2026-12-20
  EXPECT_EQ(now.substr(321 + 64 + 53, 6), " 22.50");
}

// A table whose changes cannot be synced stays in the area with them: a
// close or another use() reports it (no Default for use(), which would take
// the old table for the new), and once the sync works the new table opens.
TEST_F(WorkAreaTest, ATableThatCannotBeWrittenStaysUntilItIs) {
  dir_.write("OTHER.DBF", two_budgets());
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  area_.go_to(2);
  ASSERT_TRUE(area_.replace("bdin", Number{22.5, 6, 2}));
  platform::inject_file_fault(platform::FileFault::Sync, EIO, 2);
  Status closed = area_.close();
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().can_default);
  EXPECT_TRUE(area_.used());
  EXPECT_EQ(area_.recno(), 2u);
  Status other = area_.use("OTHER.DBF", dir_.path());
  ASSERT_FALSE(other);
  EXPECT_TRUE(other.error().can_retry);
  EXPECT_FALSE(other.error().can_default);
  EXPECT_EQ(area_.alias(), "DA12305");
  ASSERT_TRUE(area_.use("OTHER.DBF", dir_.path()));
  EXPECT_EQ(area_.alias(), "OTHER");
  EXPECT_EQ(read_file(dir_.file("da12305.dbf")).substr(321 + 64 + 53, 6), " 22.50");
  platform::clear_file_faults();
}

TEST_F(WorkAreaTest, OpenFailuresAreErrorsButAHeldFileIsNeterr) {
  for (const char* bad : {"../da12305.dbf", "sub/x.dbf", "nada.dbf"}) {
    Status s = area_.use(bad, dir_.path());
    ASSERT_FALSE(s) << bad;
    EXPECT_EQ(s.error().kind, ErrorKind::Open) << bad;
    EXPECT_FALSE(area_.neterr());
    EXPECT_FALSE(area_.used());
  }
  Status nul = area_.use(std::string_view("da12305.dbf\0x", 13), dir_.path());
  EXPECT_FALSE(nul);

  WorkArea other(settings_, &clock_);
  ASSERT_TRUE(other.use("DA12305.DBF", dir_.path()));
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  EXPECT_TRUE(area_.neterr());
  EXPECT_FALSE(area_.used());
  ASSERT_TRUE(other.close());

  // Another process holds the file with flock.
  lb::testing::OtherProcessHolding holder(dir_.file("da12305.dbf"), lb::testing::LockKind::Flock);
  ASSERT_TRUE(holder.held());
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  EXPECT_TRUE(area_.neterr());
  holder.release();
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  EXPECT_FALSE(area_.neterr()) << "each open clears the flag";
  EXPECT_TRUE(area_.used());

  // Opening again in the same area closes the previous table first.
  ASSERT_TRUE(area_.create_index("compi", "composicao", dir_.path()));
  ASSERT_TRUE(area_.use("DA12305.DBF", dir_.path()));
  EXPECT_FALSE(area_.neterr());
  EXPECT_EQ(area_.index_count(), 0u);
}

// Runs `op` in a child process: true when it returned true within ten
// seconds (an open that waits on a FIFO never returns).
template <class Op>
bool returns_in_time(Op op) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(op() ? 0 : 1);
  for (int i = 0; i < 1000; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ::usleep(10000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return false;
}

// Tables and indexes are written: a link under their name is refused (the
// file it names keeps its bytes), and a FIFO never holds an open: an index
// built under its name replaces it, one to be opened is refused.
TEST_F(WorkAreaTest, WorkingFilesAreNeverOpenedThroughALinkNorWaitedOn) {
  dir_.write("other.dbf", two_budgets());
  ASSERT_EQ(::symlink("other.dbf", dir_.file("DB20412.DBF").c_str()), 0);
  const Status linked = area_.use("DB20412.DBF", dir_.path());
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().kind, ErrorKind::Open);
  EXPECT_NE(linked.error().detail.find("symbolic link"), std::string::npos) << linked.error().detail;
  const auto made =
      DbfTable::create(dir_.file("DB20412.DBF"), {{"ORCAMENTO", FieldType::Character, 4, 0, 0}}, std::tm{});
  EXPECT_FALSE(made) << "a table was created through the link";
  EXPECT_EQ(read_file(dir_.file("other.dbf")), two_budgets());

  ASSERT_EQ(::mkfifo(dir_.file("compi.ntx").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(dir_.file("indice.ntx").c_str(), 0644), 0);
  EXPECT_TRUE(returns_in_time([&] {
    return area_.use("da12305.dbf", dir_.path()).ok() && area_.create_index("compi", "composicao", dir_.path()).ok();
  }));
  struct stat st {};
  ASSERT_EQ(::lstat(dir_.file("compi.ntx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the FIFO was not replaced by the index";
  EXPECT_TRUE(returns_in_time([&] {
    if (!area_.use("da12305.dbf", dir_.path()).ok()) return false;
    const Status added = area_.order_list_add("indice", dir_.path());
    return !added.ok() && added.error().detail.find("not a regular file") != std::string::npos;
  }));
}

TEST(Workspace, AreasAreSelectedByNumberAndClosedTogether) {
  ScratchDir dir;
  dir.write("A.DBF", dbf_image(proposal_fields(), {proposal_record("0001", "001", "x", "1", "1", "1", "1")}));
  dir.write("B.DBF", dbf_image(proposal_fields(), {}));
  Settings settings;
  Workspace ws(settings);
  EXPECT_EQ(ws.current(), 1);
  ASSERT_TRUE(ws.area().use("a.dbf", dir.path()));
  ws.select(0);
  EXPECT_EQ(ws.current(), 2) << "0 selects the first unused area";
  ASSERT_TRUE(ws.area().use("b.dbf", dir.path()));
  EXPECT_TRUE(ws.area().eof()) << "an empty table is at EOF";
  EXPECT_TRUE(ws.area().bof());
  EXPECT_EQ(ws.area().recno(), 1u);
  ws.select(1);
  EXPECT_EQ(ws.area().alias(), "A");
  ASSERT_TRUE(ws.close_all());
  EXPECT_FALSE(ws.area(1).used());
  EXPECT_FALSE(ws.area(2).used());
}

}  // namespace
}  // namespace lb::table
