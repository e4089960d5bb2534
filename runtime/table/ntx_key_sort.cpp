#include "runtime/table/ntx_key_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace lb::table::ntx {
namespace {

// One key under sort: 8 key bytes as a big-endian number, so that comparing
// numbers compares those bytes, and the key's position.
struct Item {
  uint64_t chunk;
  uint32_t pos;
};

constexpr size_t kInsertionBelow = 16;  // runs this short: insertion sort on bytes
constexpr size_t kRadixFrom = 512;      // runs this long: radix sort on chunks

class KeySorter {
 public:
  KeySorter(const char* keys, size_t key_size) : keys_(keys), k_(key_size) {}

  // Orders a[0..n) (positions ascending among equal keys on entry, and so on
  // exit) by the key bytes from `from` on; tmp has room for n items.
  void sort(Item* a, Item* tmp, size_t n, size_t from) {
    if (n < 2) return;
    if (n < kInsertionBelow) return insertion(a, n, from);
    // Past the first chunk the keys of a run lie anywhere: fetch ahead.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i) {
      if (from > 0 && i + kAhead < n) __builtin_prefetch(keys_ + a[i + kAhead].pos * k_ + from);
      a[i].chunk = chunk(a[i].pos, from);
    }
    if (n < kRadixFrom) {
      std::sort(a, a + n, [](const Item& x, const Item& y) {
        return x.chunk != y.chunk ? x.chunk < y.chunk : x.pos < y.pos;
      });
    } else {
      radix(a, tmp, n);
    }
    if (from + 8 >= k_) return;
    for (size_t s = 0; s < n;) {
      size_t e = s + 1;
      while (e < n && a[e].chunk == a[s].chunk) ++e;
      if (e - s > 1) sort(a + s, tmp + s, e - s, from + 8);
      s = e;
    }
  }

 private:
  uint64_t chunk(uint32_t pos, size_t from) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(keys_ + pos * k_ + from);
    const size_t n = std::min<size_t>(8, k_ - from);
    uint64_t w = 0;
    if (n == 8) {
      std::memcpy(&w, p, 8);
      return __builtin_bswap64(w);
    }
    if (k_ >= 8) {
      // The last 8 bytes of the key, shifted so that byte `from` comes first.
      std::memcpy(&w, p + n - 8, 8);
      return __builtin_bswap64(w) << (8 * (8 - n));
    }
    for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(p[i]) << (56 - 8 * i);
    return w;
  }

  void insertion(Item* a, size_t n, size_t from) const {
    const size_t len = k_ - from;
    for (size_t i = 1; i < n; ++i) {
      const Item x = a[i];
      const char* kx = keys_ + x.pos * k_ + from;
      size_t j = i;
      // Entries arrive in position order, so moving only past strictly
      // greater keys keeps equal keys in position order.
      while (j > 0 && std::memcmp(keys_ + a[j - 1].pos * k_ + from, kx, len) > 0) {
        a[j] = a[j - 1];
        --j;
      }
      a[j] = x;
    }
  }

  // Stable least-significant-byte-first sort on the chunks; byte positions
  // where every chunk has the same byte are skipped.
  static void radix(Item* a, Item* tmp, size_t n) {
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (size_t i = 0; i < n; ++i) {
      const uint64_t w = a[i].chunk;
      for (int b = 0; b < 8; ++b) ++counts[b][(w >> (8 * b)) & 0xFF];
    }
    Item* src = a;
    Item* dst = tmp;
    for (int b = 0; b < 8; ++b) {
      auto& c = counts[b];
      if (c[(src[0].chunk >> (8 * b)) & 0xFF] == n) continue;
      uint32_t sum = 0;
      for (auto& v : c) {
        const uint32_t t = v;
        v = sum;
        sum += t;
      }
      for (size_t i = 0; i < n; ++i) dst[c[(src[i].chunk >> (8 * b)) & 0xFF]++] = src[i];
      std::swap(src, dst);
    }
    if (src != a) std::memcpy(a, src, n * sizeof(Item));
  }

  const char* keys_;
  size_t k_;
};

}  // namespace

std::vector<uint32_t> sort_keys(const char* keys, int key_size, uint32_t count) {
  // Left uninitialised: every item is written before it is read.
  std::unique_ptr<Item[]> items(new Item[count]);
  std::unique_ptr<Item[]> tmp(new Item[count]);
  for (uint32_t i = 0; i < count; ++i) items[i].pos = i;
  KeySorter(keys, static_cast<size_t>(key_size)).sort(items.get(), tmp.get(), count, 0);
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = items[i].pos;
  return order;
}

}  // namespace lb::table::ntx
