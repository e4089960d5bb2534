/*
 * Checks the encoder and decoder against each other and against bytes fixed by hand. Encoded
 * images are read field by field and decoded again, while hand-made images from header() and
 * page() reach shapes and damage that the encoder does not produce. good_image() is the sound
 * base: the accepting and rejecting tables change a fresh copy of it for each case. Sorted input
 * comes from sort_keys, whose positions count from 0 and must be raised by 1 to become record
 * numbers.
 */
#include "runtime/table/ntx_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <random>

#include "runtime/core/little_endian.h"
#include "runtime/table/ntx_key_sort.h"

namespace lb::table::ntx {
namespace {

// Sorted entries of `count` keys of `key_size` bytes drawn from a small
// alphabet (many duplicates, bytes above 0x7F included).
struct Entries {
  std::vector<char> keys;
  std::vector<uint32_t> recnos;
};
// The seed makes a run repeatable: the same size, count and seed give the same entries. Keys and
// record numbers stay parallel, entry i owning key_size bytes from i * key_size.
Entries sorted_entries(int key_size, uint32_t count, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  const char alphabet[] = {' ', '0', '1', '9', 'A', 'z', '\x80', '\xFF'};
  std::vector<char> raw(static_cast<size_t>(key_size) * count);
  // Above 64 keys only the first three characters are drawn, so duplicates pile up: 3000 one-byte
  // keys have at most three distinct values. The high bytes can appear in the small sets alone.
  for (auto& c : raw) c = alphabet[rng() % (count > 64 ? 3 : 8)];
  Entries out;
  const auto k = static_cast<size_t>(key_size);
  for (uint32_t pos : sort_keys(raw.data(), key_size, count)) {
    out.keys.insert(out.keys.end(), raw.begin() + pos * k, raw.begin() + (pos + 1) * k);
    out.recnos.push_back(pos + 1);
  }
  return out;
}

TEST(NtxCodec, MaxItemsFollowsTheFirstRule) {
  // For k = 10, 1022 / 20 gives 51, less 1 is 50, already even; for k = 1, 1022 / 11 gives 92,
  // less 1 is 91, made even 90.
  const std::pair<int, int> cases[] = {{1, 90}, {4, 72}, {10, 50}, {19, 34}, {23, 28}, {100, 8}, {256, 2}};
  for (auto [k, m] : cases) EXPECT_EQ(max_items_for(k), m) << "k=" << k;
}

TEST(NtxCodec, HeaderAndFreshPageLayout) {
  const std::string key =
      "A12305"
      "01.001.0001-0";
  const uint32_t recno = 7;
  auto image = encode_ntx("ORCAMENTO+COMPOSICAO", 19, 0, key.data(), &recno, 1);
  ASSERT_TRUE(image.ok());
  const std::string& b = *image;
  ASSERT_EQ(b.size(), 2048u);
  EXPECT_EQ(le::get_u16(b, 0), 0x0006u);
  EXPECT_EQ(le::get_u16(b, 2), 1u);
  EXPECT_EQ(le::get_u32(b, 4), 1024u);
  EXPECT_EQ(le::get_u32(b, 8), 0u);
  EXPECT_EQ(le::get_u16(b, 12), 27u);
  EXPECT_EQ(le::get_u16(b, 14), 19u);
  EXPECT_EQ(le::get_u16(b, 16), 0u);
  EXPECT_EQ(le::get_u16(b, 18), 34u);
  EXPECT_EQ(le::get_u16(b, 20), 17u);
  EXPECT_EQ(b.substr(22, 21), std::string("ORCAMENTO+COMPOSICAO\0", 21));
  // The expression ends at 22 + 21 = 43, and the next non-zero byte must be the low byte of the
  // root's entry count at 1024, so the unique and descending flags are covered as well.
  EXPECT_EQ(b.find_first_not_of('\0', 43), 1024u) << "header beyond the expression is zero";
  // The page: count, every slot laid out fresh, one leaf item.
  const size_t first = 2 + 2 * 35;
  EXPECT_EQ(le::get_u16(b, 1024), 1u);
  for (uint32_t i = 0; i <= 34; ++i) EXPECT_EQ(le::get_u16(b, 1024 + 2 + 2 * i), first + i * 27) << "slot " << i;
  EXPECT_EQ(le::get_u32(b, 1024 + first), 0u);
  EXPECT_EQ(le::get_u32(b, 1024 + first + 4), 7u);
  EXPECT_EQ(b.substr(1024 + first + 8, 19), key);
}

TEST(NtxCodec, EmptyIndexIsHeaderAndOneEmptyRoot) {
  // Null keys and record numbers will do here because with a count of 0 neither is read.
  auto image = encode_ntx("K", 10, 0, nullptr, nullptr, 0);
  ASSERT_TRUE(image.ok());
  ASSERT_EQ(image->size(), 2048u);
  EXPECT_EQ(le::get_u32(*image, 4), 1024u);
  EXPECT_EQ(le::get_u16(*image, 1024), 0u);
  auto back = decode_ntx(*image);
  ASSERT_TRUE(back.ok()) << back.error().detail;
  EXPECT_EQ(back->size(), 0u);
  EXPECT_EQ(back->depth, 1u);
}

// Round trips over sizes that hit the level boundaries, with the shape
// checked page by page: every non-root page between half and full.
TEST(NtxCodec, RoundTripsKeepEveryEntryInOrderAndBalance) {
  struct Case {
    int key_size;
    uint32_t count;
    size_t depth;
  };
  const uint32_t m10 = 50, m19 = 34;
  // The depths follow from the page counts. With m = 34, 1224 entries give 35 leaves and 34
  // separators, exactly one full root; one entry more makes 36 leaves, whose 35 separators need
  // two pages and so a third level. A 256-byte key has m = 2, and 100 entries take levels of 34,
  // 12, 4, 2 and 1 pages.
  const Case cases[] = {
      {4, 1, 1},
      {10, m10, 1},                        // one full root
      {10, m10 + 1, 2},                    // first split
      {19, (m19 + 1) * (m19 + 1) - 1, 2},  // two exactly full levels
      {19, (m19 + 1) * (m19 + 1), 3},      // one more entry: three levels
      {23, 5006, 3},
      {1, 3000, 2},
      {256, 100, 5},
      {19, 100000, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("k=" + std::to_string(c.key_size) + " count=" + std::to_string(c.count));
    const Entries in = sorted_entries(c.key_size, c.count, c.count);
    auto image = encode_ntx("A+B", c.key_size, 0, in.keys.data(), in.recnos.data(), c.count);
    ASSERT_TRUE(image.ok()) << image.error().detail;
    // Giving the count as the table's size also checks that no record number exceeds it.
    auto out = decode_ntx(*image, c.count);
    ASSERT_TRUE(out.ok()) << out.error().detail;
    EXPECT_EQ(out->depth, c.depth);
    EXPECT_EQ(out->keys, in.keys);
    EXPECT_EQ(out->recnos, in.recnos);
    const uint32_t m = static_cast<uint32_t>(max_items_for(c.key_size));
    const size_t root = le::get_u32(*image, 4);
    EXPECT_EQ(root, image->size() - kPageSize) << "the root is laid out last";
    for (size_t p = kPageSize; p < image->size(); p += kPageSize) {
      const uint32_t n = le::get_u16(*image, p);
      EXPECT_LE(n, m) << "page " << p;
      // The root may hold less than half a page: 51 entries with m = 50 make two leaves of 25 and
      // leave a single entry in the root.
      if (p != root) {
        EXPECT_GE(n, m / 2) << "page " << p;
      }
    }
  }
}

// Laid out in parts at once, each handing its pages at their offsets, and
// read from table-like records (two parts of a 29-byte block), the image is
// the one laid out in order from packed keys.
TEST(NtxCodec, PartsAndKeyColumnsGiveTheSameImage) {
  // With 19-byte keys, 0 and 1 entries make one leaf and 40 make two, so the four parts asked for
  // shrink to one or two; 5006 entries make 144 leaves, four runs of 36.
  for (uint32_t count : {0u, 1u, 40u, 5006u, 100000u}) {
    SCOPED_TRACE("count=" + std::to_string(count));
    std::mt19937 rng(count);
    const size_t stride = 29;
    std::vector<char> records(stride * count);
    for (auto& c : records) c = static_cast<char>('0' + rng() % 10);
    const KeyColumns columns{records.data(), stride, {{10, 13}, {0, 6}}};
    std::vector<char> packed(19 * size_t{count});
    for (uint32_t i = 0; i < count; ++i) columns.copy(i, packed.data() + 19 * size_t{i});
    std::vector<uint32_t> recnos = sort_keys(columns, count);
    ASSERT_EQ(recnos, sort_keys(packed.data(), 19, count));
    for (auto& r : recnos) ++r;
    std::string expected;
    ASSERT_TRUE(encode_ntx("COMPOSICAO+ORCAMENTO", 19, 0,
                           NtxEntries{packed.data(), recnos.data(), count, KeyPlace::kByRecordNumber},
                           [&](std::string_view pages) {
                             expected.append(pages);
                             return true;
                           }));
    // The filler is not a zero byte, so a page that never arrives cannot pass for the zeroed parts
    // of a page.
    std::string image(expected.size(), '\x55');
    std::mutex guard;
    ASSERT_TRUE(encode_ntx_at("COMPOSICAO+ORCAMENTO", 19, 0,
                              NtxEntries{nullptr, recnos.data(), count, KeyPlace::kInColumns, &columns}, 4,
                              [&](uint64_t at, std::string_view pages) {
                                std::lock_guard lock(guard);
                                // Without this test a page beyond the end would make replace()
                                // throw or lengthen the string; refusing it ends the encoding with
                                // a write error.
                                if (at + pages.size() > image.size()) return false;
                                image.replace(at, pages.size(), pages);
                                return true;
                              }));
    EXPECT_EQ(image, expected);
  }
}

TEST(NtxCodec, RefusesImpossibleArguments) {
  const char key[4] = {'a', 'b', 'c', 'd'};
  const uint32_t one = 1, zero = 0;
  struct Case {
    const char* name;
    std::function<Result<std::string>()> call;
  };
  // Each refusal comes before any key is read, which is why a 4-byte key will do for every case.
  // The key size of 257 goes with a count of 0, showing that the arguments are checked even
  // without entries, and 256 expression bytes leave no room for the closing 0x00.
  const Case cases[] = {
      {"key size 0", [&] { return encode_ntx("K", 0, 0, key, &one, 1); }},
      {"key size 257", [&] { return encode_ntx("K", 257, 0, key, &one, 0); }},
      {"decimals above key", [&] { return encode_ntx("K", 4, 5, key, &one, 1); }},
      {"empty expression", [&] { return encode_ntx("", 4, 0, key, &one, 1); }},
      {"expression of 256 bytes", [&] { return encode_ntx(std::string(256, 'K'), 4, 0, key, &one, 1); }},
      {"control byte in expression", [&] { return encode_ntx("A\nB", 4, 0, key, &one, 1); }},
      {"record number 0", [&] { return encode_ntx("K", 4, 0, key, &zero, 1); }},
  };
  for (const auto& c : cases) {
    auto r = c.call();
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().kind, ErrorKind::Argument) << c.name;
  }
}

// Hand-made images with 4-byte keys: a header and pages of a few items.
struct Item {
  uint32_t child;
  uint32_t recno;
  std::string key;  // 4 bytes
};
constexpr int kK = 4;
constexpr uint32_t kM = 72;
// The items start at 148, and 73 of them at 12 bytes end at exactly 1024, so a full page has no
// spare byte.
constexpr size_t kFirst = 2 + 2 * (kM + 1);
constexpr size_t kItem = kK + 8;

// Fields not set here stay zero: free page, decimals, unique and descending flags, and the 0x00
// that ends the expression.
std::string header(uint32_t root) {
  std::string b(kPageSize, '\0');
  le::put_u16(b, 0, 6);
  le::put_u16(b, 2, 1);
  le::put_u32(b, 4, root);
  le::put_u16(b, 12, kItem);
  le::put_u16(b, 14, kK);
  le::put_u16(b, 18, kM);
  le::put_u16(b, 20, kM / 2);
  std::memcpy(&b[22], "CODE", 4);
  return b;
}

// A page with items.size() - 1 entries; the last item gives only the
// right-most child (0 in a leaf).
std::string page(const std::vector<Item>& items) {
  // At least one item is needed, since the count is the size less 1. Every slot is laid out, used
  // or not, as the encoder does, which leaves unused places that a test can point a slot at.
  std::string b(kPageSize, '\0');
  le::put_u16(b, 0, static_cast<uint32_t>(items.size() - 1));
  for (uint32_t i = 0; i <= kM; ++i) le::put_u16(b, 2 + 2 * i, static_cast<uint32_t>(kFirst + i * kItem));
  for (size_t i = 0; i < items.size(); ++i) {
    le::put_u32(b, kFirst + i * kItem, items[i].child);
    le::put_u32(b, kFirst + i * kItem + 4, items[i].recno);
    b.replace(kFirst + i * kItem + 8, kK, items[i].key.empty() ? std::string(kK, '\0') : items[i].key);
  }
  return b;
}

// Two leaves under a root: BBBB(2) AAAA(1) | CCCC(3) | DDDD(4) EEEE(5).
std::string good_image() {
  // The leaves are at 1024 and 2048 and the root at 3072, so the file ends at 4096, the first page
  // offset that is out of range.
  return header(3 * kPageSize) + page({{0, 1, "AAAA"}, {0, 2, "BBBB"}, {0, 0, ""}}) +
         page({{0, 4, "DDDD"}, {0, 5, "EEEE"}, {0, 0, ""}}) + page({{1024, 3, "CCCC"}, {2048, 0, ""}});
}

constexpr size_t kRoot = 3 * kPageSize;

TEST(NtxCodec, HandMadeImageWalksInKeyOrder) {
  auto r = decode_ntx(good_image(), 5);
  ASSERT_TRUE(r.ok()) << r.error().detail;
  EXPECT_EQ(std::string(r->keys.begin(), r->keys.end()), "AAAABBBBCCCCDDDDEEEE");
  EXPECT_EQ(r->recnos, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(r->depth, 2u);
}

TEST(NtxCodec, AcceptsWhatOtherWritersProduce) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
  };
  const Case cases[] = {
      {"older signature 0x0003", [](std::string& b) { le::put_u16(b, 0, 3); }},
      {"equal keys out of record order",
       [](std::string& b) {
         // The leaf now holds AAAA twice, with record 2 before record 1; the decoder orders by key
         // alone, so this is accepted.
         b.replace(kPageSize + kFirst + kItem + 8, 4, "AAAA");
         le::put_u32(b, kPageSize + kFirst + 4, 2);
         le::put_u32(b, kPageSize + kFirst + kItem + 4, 1);
       }},
      {"lower-case expression", [](std::string& b) { std::memcpy(&b[22], "code", 4); }},
      {"items reached out of place order",
       [](std::string& b) {
         // Slot 0 is pointed at the sixth item place, offset 148 + 60 = 208 in the page, which
         // this leaf does not use, and the item is copied there.
         le::put_u16(b, kPageSize + 2, kFirst + 5 * kItem);
         b.replace(kPageSize + kFirst + 5 * kItem, kItem, b.substr(kPageSize + kFirst, kItem));
       }},
      {"unique index with distinct keys", [](std::string& b) { b[278] = 1; }},
  };
  for (const auto& c : cases) {
    std::string b = good_image();
    c.change(b);
    auto r = decode_ntx(b);
    EXPECT_TRUE(r.ok()) << c.name << ": " << (r.ok() ? "" : r.error().detail);
    if (r.ok()) {
      EXPECT_EQ(r->size(), 5u) << c.name;
    }
  }
}

// Every defect a reader must reject, each made in an otherwise sound image.
TEST(NtxCodec, RejectsEveryDefectWithItsName) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* detail;  // part of the expected detail
  };
  const size_t leaf1 = kPageSize, leaf2 = 2 * kPageSize;
  auto slot = [](size_t pg, uint32_t i) { return pg + 2 + 2 * i; };
  auto item = [](size_t pg, uint32_t i) { return pg + kFirst + i * kItem; };
  // The decoder stops at the first defect it finds, so a case has to pass all earlier checks.
  // Decimals of 5 exceed the key size of 4; m = 80 would need 164 + 81 * 12 = 1136 bytes; a slot
  // of 1020 leaves 4 bytes for a 12-byte item.
  const Case cases[] = {
      {"file of one page", [](std::string& b) { b.resize(kPageSize); }, "less than a header and a root"},
      {"size not whole pages", [](std::string& b) { b.append(10, '\0'); }, "not a whole number of pages"},
      {"foreign signature", [](std::string& b) { le::put_u16(b, 0, 0x1234); }, "not an accepted"},
      {"condition bit", [](std::string& b) { le::put_u16(b, 0, 0x0007); }, "has a condition"},
      {"key size 0", [](std::string& b) { le::put_u16(b, 14, 0); }, "key size 0"},
      {"key size 300", [](std::string& b) { le::put_u16(b, 14, 300); }, "key size 300"},
      {"item size not k + 8", [](std::string& b) { le::put_u16(b, 12, 13); }, "item size 13"},
      {"decimals above key", [](std::string& b) { le::put_u16(b, 16, 5); }, "decimals 5"},
      {"m below 2", [](std::string& b) { le::put_u16(b, 18, 1); }, "below 2"},
      {"m beyond the page", [](std::string& b) { le::put_u16(b, 18, 80); }, "does not fit a page"},
      {"empty expression", [](std::string& b) { b[22] = '\0'; }, "expression is empty"},
      {"expression without end", [](std::string& b) { b.replace(22, 256, 256, 'X'); }, "not ended by 0x00"},
      {"control byte in expression", [](std::string& b) { b[23] = '\x01'; }, "non-printable"},
      {"descending flag", [](std::string& b) { b[280] = 1; }, "descending index"},
      {"unique byte 2", [](std::string& b) { b[278] = 2; }, "unique flag byte 2"},
      {"root offset 0", [](std::string& b) { le::put_u32(b, 4, 0); }, "root offset 0"},
      {"root off a page boundary", [](std::string& b) { le::put_u32(b, 4, 1500); }, "root offset 1500"},
      {"root beyond the file", [](std::string& b) { le::put_u32(b, 4, 4096); }, "root offset 4096"},
      {"free offset beyond the file", [](std::string& b) { le::put_u32(b, 8, 8192); }, "free page offset 8192"},
      {"count above m", [=](std::string& b) { le::put_u16(b, leaf1, kM + 1); }, "more than the maximum"},
      {"slot before the item area", [=](std::string& b) { le::put_u16(b, slot(leaf1, 1), 10); },
       "outside the item area"},
      {"item running past the page", [=](std::string& b) { le::put_u16(b, slot(leaf1, 0), 1020); },
       "outside the item area"},
      {"two slots share an item", [=](std::string& b) { le::put_u16(b, slot(leaf2, 1), kFirst); }, "share offset"},
      {"leaf and branch mixed", [=](std::string& b) { le::put_u32(b, item(leaf1, 2), leaf2); },
       "mixes leaf and branch"},
      {"child off a page boundary", [=](std::string& b) { le::put_u32(b, item(kRoot, 0), 1000); },
       "child offset 1000 is not a page"},
      {"child beyond the file", [=](std::string& b) { le::put_u32(b, item(kRoot, 1), 40960); },
       "child offset 40960 is not a page"},
      {"cyclic page link", [=](std::string& b) { le::put_u32(b, item(kRoot, 1), kRoot); }, "reached twice"},
      {"shared child", [=](std::string& b) { le::put_u32(b, item(kRoot, 1), leaf1); }, "reached twice"},
      {"leaves at different depths",
       [=](std::string& b) {
         // The right child becomes a branch over a fourth page.
         b += page({{0, 0, ""}});
         // The appended pages are numbers 4 and 5. The walk reaches the left leaf at depth 2
         // first, then page 4 at depth 3, and stops there.
         b += page({{0, 5, "EEEE"}, {0, 0, ""}});
         b.replace(leaf2, kPageSize, page({{4 * kPageSize, 4, "DDDD"}, {5 * kPageSize, 0, ""}}));
       },
       "different depths"},
      {"record number 0", [=](std::string& b) { le::put_u32(b, item(leaf2, 1) + 4, 0); }, "record number 0"},
      {"record number above the table", [=](std::string& b) { le::put_u32(b, item(leaf2, 1) + 4, 6); },
       "above the table's 5 records"},
      {"keys out of order", [=](std::string& b) { b.replace(item(leaf2, 0) + 8, 4, "BBBA"); }, "out of order"},
      {"repeated key in a unique index",
       [=](std::string& b) {
         // The flag and the repeated key are both needed, as equal keys are accepted in an index
         // that is not unique.
         b[278] = 1;
         b.replace(item(leaf2, 1) + 8, 4, "DDDD");
       },
       "unique index holds a key twice"},
  };
  for (const auto& c : cases) {
    std::string b = good_image();
    c.damage(b);
    // The table size of 5 is what makes record number 6 a defect.
    auto r = decode_ntx(b, 5);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().kind, ErrorKind::Corrupt) << c.name;
    EXPECT_NE(r.error().detail.find(c.detail), std::string::npos) << c.name << ": " << r.error().detail;
  }
}

TEST(NtxCodec, RejectsATreeDeeperThanTheLimit) {
  // A chain of branch pages with one child each, ending in a leaf: no loop,
  // but deeper than any real index.
  const uint32_t chain = kMaxDepth + 1;
  std::string b = header(kPageSize);
  // A page with no entries and one child passes as a branch, since its children number n + 1.
  // Pages 1 to 32 are such branches and page 33 is the leaf, so entering it exceeds the limit of
  // 32.
  for (uint32_t i = 1; i < chain; ++i) b += page({{(i + 1) * static_cast<uint32_t>(kPageSize), 0, ""}});
  b += page({{0, 1, "AAAA"}, {0, 0, ""}});
  auto r = decode_ntx(b);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().detail.find("deeper than 32"), std::string::npos) << r.error().detail;
  // One level less is sound.
  std::string ok = header(kPageSize);
  // Here 31 branches and a leaf make 32 levels, which is the limit itself.
  for (uint32_t i = 1; i < chain - 1; ++i) ok += page({{(i + 1) * static_cast<uint32_t>(kPageSize), 0, ""}});
  ok += page({{0, 1, "AAAA"}, {0, 0, ""}});
  EXPECT_TRUE(decode_ntx(ok).ok());
}

}  // namespace
}  // namespace lb::table::ntx
