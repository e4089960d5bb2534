#include "runtime/table/ntx_key_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

namespace lb::table::ntx {
namespace {

// The order sort_keys promises, computed the plain way.
std::vector<uint32_t> reference(const std::vector<char>& keys, int k, uint32_t count) {
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(keys.data() + a * k, keys.data() + b * k, k) < 0;
  });
  return order;
}

// Key sizes around the 8-byte chunks, counts around the small-run cut-offs,
// alphabets from all-equal to the full byte range.
TEST(NtxKeySort, OrdersByBytesThenPosition) {
  const int sizes[] = {1, 7, 8, 9, 16, 19, 23, 40};
  const uint32_t counts[] = {0, 1, 2, 15, 16, 511, 512, 5000, 40000};
  const int alphabets[] = {1, 2, 256};
  std::mt19937 rng(42);
  for (int k : sizes)
    for (uint32_t n : counts)
      for (int a : alphabets) {
        std::vector<char> keys(static_cast<size_t>(k) * n);
        for (auto& c : keys) c = static_cast<char>(a == 256 ? rng() % 256 : 0x7F + rng() % a);
        ASSERT_EQ(sort_keys(keys.data(), k, n), reference(keys, k, n)) << "k=" << k << " n=" << n << " a=" << a;
      }
}

// Proposal-like keys: a few budgets, codes repeated across them.
TEST(NtxKeySort, OrdersJoinedFieldKeys) {
  std::vector<char> keys;
  const uint32_t n = 30000;
  char buf[32];
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "C%05u%02u.%03u.%04u-%u", (i * 7) % 5, i % 13, (i * 31) % 97, i % 600, i % 10);
    keys.insert(keys.end(), buf, buf + 19);
  }
  EXPECT_EQ(sort_keys(keys.data(), 19, n), reference(keys, 19, n));
}

// Keys read from records (two parts of a block, in the key's order), enough
// of them to be sorted in parts on several threads: the order of the same
// keys packed.
TEST(NtxKeySort, OrdersKeysReadFromRecords) {
  const uint32_t n = 300000;
  const size_t stride = 31;
  std::vector<char> records(stride * n);
  std::mt19937 rng(5);
  for (uint32_t i = 0; i < n; ++i) {
    char* r = records.data() + stride * i;
    const auto c = static_cast<unsigned>(rng() % 3000);
    std::snprintf(r, stride, "A%05u%04u%02u.%03u.%04u-%u", (i / 1000) % 300, i % 1000, c % 17, c % 211, c, c % 10);
  }
  const KeyColumns columns{records.data(), stride, {{10, 13}, {0, 6}}};  // composicao + orcamento
  std::vector<char> packed(19 * size_t{n});
  for (uint32_t i = 0; i < n; ++i) columns.copy(i, packed.data() + 19 * size_t{i});
  EXPECT_EQ(sort_keys(columns, n), reference(packed, 19, n));
}

// Inputs shaped as tables are: already in key order, in reverse, sorted in
// blocks (one budget after another), and digit keys too wide for one packed
// word whose leading part repeats, in runs of every length, so that ties
// are settled on the later words.
TEST(NtxKeySort, OrdersEveryInputShape) {
  struct Shape {
    const char* name;
    int key_size;
    uint32_t count;
    void (*make)(uint32_t i, uint32_t count, char (&key)[64]);  // the first key_size bytes
  };
  const Shape shapes[] = {
      {"ascending", 10, 20000,
       [](uint32_t i, uint32_t, char(&key)[64]) { std::snprintf(key, sizeof key, "%010u", i / 3); }},
      {"descending", 10, 20000,
       [](uint32_t i, uint32_t n, char(&key)[64]) { std::snprintf(key, sizeof key, "%010u", (n - i) / 3); }},
      {"sorted blocks", 12, 30000,
       [](uint32_t i, uint32_t, char(&key)[64]) {
         std::snprintf(key, sizeof key, "%c%05u%06u", 'A' + i % 7, i / 5000, i % 5000);
       }},
      {"wide digits, repeated heads", 30, 40000,
       [](uint32_t i, uint32_t, char(&key)[64]) {
         // Twenty digits from a head, each 0-9, then ten more: wider than
         // one packed word. Heads repeat in runs of a few keys, of about
         // 30, and one in a run of 4000.
         const uint32_t hash = i * 2654435761u;
         const uint32_t head = i % 10 == 0 ? 5 : i % 10 == 1 ? 10 + hash % 1000 : 5000 + hash % 1000;
         for (int d = 0; d < 20; ++d) key[d] = static_cast<char>('0' + (head * 7919u + d * 104729u) / (d + 1) % 10);
         std::snprintf(key + 20, sizeof key - 20, "%010u", (i * 40503u) % 100000);
       }},
  };
  for (const auto& shape : shapes) {
    std::vector<char> keys;
    for (uint32_t i = 0; i < shape.count; ++i) {
      char key[64];
      shape.make(i, shape.count, key);
      keys.insert(keys.end(), key, key + shape.key_size);
    }
    EXPECT_EQ(sort_keys(keys.data(), shape.key_size, shape.count), reference(keys, shape.key_size, shape.count))
        << shape.name;
  }
}

}  // namespace
}  // namespace lb::table::ntx
