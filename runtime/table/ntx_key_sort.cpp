#include "runtime/table/ntx_key_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

namespace lb::table::ntx {
namespace {

// The keys are first packed into numbers. A key column whose byte is the
// same in every key says nothing about the order and is dropped; every other
// column j becomes the digit (byte - lo[j]) in base (hi[j] - lo[j] + 1), and
// consecutive columns are joined into one 64-bit word as long as the product
// of their bases fits. Comparing the words of two keys in turn then compares
// their bytes. Keys of digits and fixed punctuation, as budget numbers and
// composition codes are, pack into one word of far fewer than 64 bits, and
// usually leave room beside it for the key's position: such a key is one
// 64-bit number, and a few radix passes over those numbers order them.

// The smallest and largest byte of each key column.
void column_bounds(const unsigned char* keys, size_t k, size_t count, unsigned char* lo, unsigned char* hi) {
  // Sixteen columns at a time: a 16-byte window per key, kept as a vector
  // of running minima and maxima. A window may run into the next key; its
  // bytes land in lanes that are not used. The keys whose window would run
  // past the end of the buffer are taken byte by byte.
  using Bytes = unsigned char __attribute__((vector_size(16)));
  const size_t total = k * count;
  for (size_t c0 = 0; c0 < k; c0 += 16) {
    const size_t width = std::min<size_t>(16, k - c0);
    Bytes mn, mx;
    std::memset(&mn, 0xFF, sizeof mn);
    std::memset(&mx, 0x00, sizeof mx);
    size_t i = 0;
    for (const unsigned char* p = keys + c0; i < count && i * k + c0 + 16 <= total; ++i, p += k) {
      Bytes x;
      std::memcpy(&x, p, sizeof x);
      const auto below = x<mn, above = x> mx;  // lanes all ones where true
      mn = (x & reinterpret_cast<const Bytes&>(below)) | (mn & ~reinterpret_cast<const Bytes&>(below));
      mx = (x & reinterpret_cast<const Bytes&>(above)) | (mx & ~reinterpret_cast<const Bytes&>(above));
    }
    unsigned char low[16], high[16];
    std::memcpy(low, &mn, 16);
    std::memcpy(high, &mx, 16);
    for (; i < count; ++i) {
      const unsigned char* p = keys + i * k + c0;
      for (size_t j = 0; j < width; ++j) {
        low[j] = std::min(low[j], p[j]);
        high[j] = std::max(high[j], p[j]);
      }
    }
    std::memcpy(lo + c0, low, width);
    std::memcpy(hi + c0, high, width);
  }
}

// Bits needed to write every value below `range` (range >= 2).
int bits_below(uint64_t range) {
  return 64 - __builtin_clzll(range - 1);
}

// Turns keys into their packed words.
class KeyPacker {
 public:
  KeyPacker(const unsigned char* keys, size_t key_size, uint32_t count) : keys_(keys), k_(key_size) {
    std::vector<unsigned char> lo(k_), hi(k_);
    column_bounds(keys, k_, count, lo.data(), hi.data());
    uint64_t range = 1;  // product of the bases of the word being filled
    for (size_t j = 0; j < k_; ++j) {
      if (lo[j] == hi[j]) continue;
      const uint64_t base = static_cast<uint64_t>(hi[j]) - lo[j] + 1;
      if (words_.empty() || range > std::numeric_limits<uint64_t>::max() / base) {
        if (!words_.empty()) words_.back().range = range;
        words_.push_back({columns_.size(), columns_.size(), 0});
        range = 1;
      }
      columns_.push_back({static_cast<uint32_t>(j), lo[j], static_cast<uint32_t>(base), 0});
      ++words_.back().last;
      range *= base;
    }
    if (!words_.empty()) words_.back().range = range;
    // Byte b of a column counts (b - lo) times the product of the bases of
    // the word's later columns: a word is a sum of table entries, one per
    // column, each column's table indexed by the byte itself.
    weights_.assign(columns_.size() * 256, 0);
    for (const Word& w : words_) {
      uint64_t weight = 1;
      for (size_t c = w.last; c-- > w.first;) {
        Column& col = columns_[c];
        col.table = static_cast<uint32_t>(c * 256);
        for (uint32_t d = 0; d < col.base; ++d) weights_[col.table + col.lo + d] = d * weight;
        weight *= col.base;
      }
    }
  }

  // Words per key; 0 when all keys are equal.
  size_t words() const { return words_.size(); }
  // The values of word w lie in [0, range(w)); range(w) >= 2.
  uint64_t range(size_t w) const { return words_[w].range; }
  // Byte offset in the key of word w's first column.
  size_t first_byte(size_t w) const { return columns_[words_[w].first].at; }

  uint64_t pack(uint32_t pos, size_t w) const {
    const unsigned char* p = keys_ + pos * k_;
    const Word& word = words_[w];
    uint64_t v = 0;
    for (size_t c = word.first; c < word.last; ++c) v += weights_[columns_[c].table + p[columns_[c].at]];
    return v;
  }

 private:
  struct Column {
    uint32_t at;     // byte offset in the key
    uint32_t lo;     // smallest byte found there
    uint32_t base;   // hi - lo + 1
    uint32_t table;  // where its 256 weights start in weights_
  };
  // The columns [first, last); its values lie below `range`.
  struct Word {
    size_t first, last;
    uint64_t range;
  };

  const unsigned char* keys_;
  size_t k_;
  std::vector<Column> columns_;
  std::vector<Word> words_;
  std::vector<uint64_t> weights_;
};

// Counts of the eight-bit digits of bits [low, low + bits) of words, for
// each pass of a radix sort on them.
class DigitCounts {
 public:
  DigitCounts(int low, int bits) : low_(low), passes_((bits + 7) / 8) {}
  void add(uint64_t word) {
    word >>= low_;
    for (int p = 0; p < passes_; ++p) ++counts_[p][(word >> (8 * p)) & 0xFF];
  }

  // Stable least-significant-digit-first sort of a[0..n), whose words were
  // all added, one pass per digit (eight bits keep a pass's scattered
  // writes few enough for the caches); a pass in which every item has the
  // same digit is skipped. tmp has room for n items.
  template <typename T, typename WordOf>
  void sort(T* a, T* tmp, size_t n, WordOf word) {
    T* src = a;
    T* dst = tmp;
    for (int p = 0; p < passes_; ++p) {
      auto& c = counts_[p];
      const int shift = low_ + 8 * p;
      if (c[(word(src[0]) >> shift) & 0xFF] == n) continue;
      uint32_t sum = 0;
      for (auto& v : c) {
        const uint32_t t = v;
        v = sum;
        sum += t;
      }
      for (size_t i = 0; i < n; ++i) dst[c[(word(src[i]) >> shift) & 0xFF]++] = src[i];
      std::swap(src, dst);
    }
    if (src != a) std::memcpy(a, src, n * sizeof(T));
  }

 private:
  int low_, passes_;
  std::array<std::array<uint32_t, 256>, 8> counts_{};
};

// Keys whose single word leaves room for the position: item = word << pos
// bits | position. Distinct numbers whose order is the wanted order.
std::vector<uint32_t> sort_packed(const KeyPacker& packer, uint32_t count, int pos_bits) {
  std::unique_ptr<uint64_t[]> items(new uint64_t[count]);
  DigitCounts counts(pos_bits, bits_below(packer.range(0)));
  bool in_order = true;
  for (uint32_t i = 0; i < count; ++i) {
    items[i] = (packer.pack(i, 0) << pos_bits) | i;
    counts.add(items[i]);
    if (i > 0 && items[i] < items[i - 1]) in_order = false;
  }
  if (!in_order) {
    std::unique_ptr<uint64_t[]> tmp(new uint64_t[count]);
    counts.sort(items.get(), tmp.get(), count, [](uint64_t v) { return v; });
  }
  const uint64_t mask = (uint64_t{1} << pos_bits) - 1;
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(items[i] & mask);
  return order;
}

// Any other keys: (word, position) items, ordered on the first word, then
// each run of equal words on the next word, and so on.
class RunSorter {
 public:
  struct Item {
    uint64_t word;
    uint32_t pos;
  };

  RunSorter(const unsigned char* keys, size_t key_size, const KeyPacker& packer)
      : keys_(keys), k_(key_size), packer_(packer) {}

  // Orders a[0..n) (positions ascending among equal keys on entry, and so on
  // exit) by the packed words from `w` on; tmp has room for n items.
  void sort(Item* a, Item* tmp, size_t n, size_t w) {
    if (n < 2) return;
    if (w > 0 && n < kInsertionBelow) return insertion(a, n, w);
    constexpr size_t kAhead = 16;
    bool in_order = true;
    for (size_t i = 0; i < n; ++i) {
      // Past the first word the keys of a run lie anywhere: fetch ahead.
      if (w > 0 && i + kAhead < n) __builtin_prefetch(keys_ + a[i + kAhead].pos * k_ + packer_.first_byte(w));
      a[i].word = packer_.pack(a[i].pos, w);
      if (i > 0 && a[i].word < a[i - 1].word) in_order = false;
    }
    // Already in order: equal words are still in position order.
    if (!in_order) {
      if (n < kRadixFrom) {
        std::sort(a, a + n,
                  [](const Item& x, const Item& y) { return x.word != y.word ? x.word < y.word : x.pos < y.pos; });
      } else {
        DigitCounts counts(0, bits_below(packer_.range(w)));
        for (size_t i = 0; i < n; ++i) counts.add(a[i].word);
        counts.sort(a, tmp, n, [](const Item& x) { return x.word; });
      }
    }
    if (w + 1 >= packer_.words()) return;
    for (size_t s = 0; s < n;) {
      size_t e = s + 1;
      while (e < n && a[e].word == a[s].word) ++e;
      if (e - s > 1) sort(a + s, tmp + s, e - s, w + 1);
      s = e;
    }
  }

 private:
  static constexpr size_t kInsertionBelow = 16;  // runs this short: insertion sort on bytes
  static constexpr size_t kRadixFrom = 256;      // runs this long: radix sort on words

  // Equal in the words before `w`, so in every byte before its first
  // column too: compare from there.
  void insertion(Item* a, size_t n, size_t w) const {
    const size_t from = packer_.first_byte(w);
    const size_t len = k_ - from;
    for (size_t i = 1; i < n; ++i) {
      const Item x = a[i];
      const unsigned char* kx = keys_ + x.pos * k_ + from;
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

  const unsigned char* keys_;
  size_t k_;
  const KeyPacker& packer_;
};

}  // namespace

std::vector<uint32_t> sort_keys(const char* keys, int key_size, uint32_t count) {
  auto position_order = [count] {
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    return order;
  };
  if (count < 2) return position_order();
  const auto* bytes = reinterpret_cast<const unsigned char*>(keys);
  const auto k = static_cast<size_t>(key_size);
  const KeyPacker packer(bytes, k, count);
  if (packer.words() == 0) return position_order();  // all keys equal
  const int pos_bits = bits_below(count);
  if (packer.words() == 1 && bits_below(packer.range(0)) + pos_bits <= 64) return sort_packed(packer, count, pos_bits);

  using Item = RunSorter::Item;
  // Left uninitialised: every item is written before it is read.
  std::unique_ptr<Item[]> items(new Item[count]);
  std::unique_ptr<Item[]> tmp(new Item[count]);
  for (uint32_t i = 0; i < count; ++i) items[i].pos = i;
  RunSorter(bytes, k, packer).sort(items.get(), tmp.get(), count, 0);
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = items[i].pos;
  return order;
}

}  // namespace lb::table::ntx
