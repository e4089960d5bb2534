#include "runtime/table/ntx_key_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "runtime/platform/parallel_scan.h"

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
// 64-bit number. The keys are read where they lie (KeyColumns), never
// copied.

// The smallest and largest byte of the W bytes (the vector's size) at
// `first` of each of `count` items `stride` apart, folded into lo[0..W) and
// hi[0..W): a vector of running minima and maxima.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Bytes8 = unsigned char __attribute__((vector_size(8)));
using Bytes4 = unsigned char __attribute__((vector_size(4)));

template <typename Bytes>
void window_bounds(const unsigned char* first, size_t stride, size_t count, unsigned char* lo, unsigned char* hi) {
  constexpr size_t W = sizeof(Bytes);
  Bytes mn, mx;
  std::memset(&mn, 0xFF, sizeof mn);
  std::memset(&mx, 0x00, sizeof mx);
  const unsigned char* p = first;
  for (size_t i = 0; i < count; ++i, p += stride) {
    Bytes x;
    std::memcpy(&x, p, sizeof x);
    const auto below = x<mn, above = x> mx;  // lanes all ones where true
    mn = (x & reinterpret_cast<const Bytes&>(below)) | (mn & ~reinterpret_cast<const Bytes&>(below));
    mx = (x & reinterpret_cast<const Bytes&>(above)) | (mx & ~reinterpret_cast<const Bytes&>(above));
  }
  unsigned char low[W], high[W];
  std::memcpy(low, &mn, W);
  std::memcpy(high, &mx, W);
  for (size_t j = 0; j < W; ++j) {
    lo[j] = std::min(lo[j], low[j]);
    hi[j] = std::max(hi[j], high[j]);
  }
}

// The smallest and largest byte of each key byte position (lo, hi indexed
// by key byte). Each part is read in windows of 16, 8 or 4 bytes that lie
// inside its field, the last one moved back to end with the field (windows
// may overlap; minima and maxima do not mind): never a byte of another
// field, which another thread may be writing meanwhile.
void column_bounds(const KeyColumns& keys, size_t count, unsigned char* lo, unsigned char* hi) {
  const auto* base = reinterpret_cast<const unsigned char*>(keys.base);
  size_t key_byte = 0;
  for (const KeyPart& part : keys.parts) {
    unsigned char* plo = lo + key_byte;
    unsigned char* phi = hi + key_byte;
    std::memset(plo, 0xFF, part.width);
    std::memset(phi, 0x00, part.width);
    const unsigned char* first = base + part.offset;
    const size_t width = part.width;
    auto windows = [&](auto bounds, size_t w) {
      for (size_t c0 = 0;; c0 += w) {
        const size_t at = std::min(c0, width - w);
        bounds(first + at, keys.stride, count, plo + at, phi + at);
        if (at + w >= width) break;
      }
    };
    if (width >= 16) {
      windows(window_bounds<Bytes16>, 16);
    } else if (width >= 8) {
      windows(window_bounds<Bytes8>, 8);
    } else if (width >= 4) {
      windows(window_bounds<Bytes4>, 4);
    } else {
      const unsigned char* p = first;
      for (size_t i = 0; i < count; ++i, p += keys.stride)
        for (size_t j = 0; j < width; ++j) {
          plo[j] = std::min(plo[j], p[j]);
          phi[j] = std::max(phi[j], p[j]);
        }
    }
    key_byte += part.width;
  }
}

// Bits needed to write every value below `range` (range >= 2).
int bits_below(uint64_t range) {
  return 64 - __builtin_clzll(range - 1);
}

// Turns keys into their packed words. The first word is kept below
// 2^first_bits, so that the key's position fits beside it.
class KeyPacker {
 public:
  KeyPacker(const KeyColumns& keys, uint32_t count, int first_bits)
      : base_(reinterpret_cast<const unsigned char*>(keys.base)), stride_(keys.stride) {
    const size_t k = keys.key_size();
    std::vector<unsigned char> lo(k), hi(k);
    column_bounds(keys, count, lo.data(), hi.data());
    const uint64_t first_limit = uint64_t{1} << first_bits;
    uint64_t range = 1;  // product of the bases of the word being filled
    for (size_t j = 0; j < k; ++j) {
      if (lo[j] == hi[j]) continue;
      const uint64_t base = static_cast<uint64_t>(hi[j]) - lo[j] + 1;
      const uint64_t limit = words_.size() == 1 ? first_limit : std::numeric_limits<uint64_t>::max();
      if (words_.empty() || range > limit / base) {
        if (!words_.empty()) words_.back().range = range;
        words_.push_back({columns_.size(), columns_.size(), 0});
        range = 1;
      }
      columns_.push_back({static_cast<uint32_t>(keys.byte_offset(j)), lo[j], static_cast<uint32_t>(base), 0});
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
  // Where item pos's bytes for word w start, to fetch ahead.
  const unsigned char* first_byte(uint32_t pos, size_t w) const {
    return base_ + pos * stride_ + columns_[words_[w].first].at;
  }

  uint64_t pack(uint32_t pos, size_t w) const {
    const unsigned char* p = base_ + pos * stride_;
    const Word& word = words_[w];
    uint64_t v = 0;
    for (size_t c = word.first; c < word.last; ++c) v += weights_[columns_[c].table + p[columns_[c].at]];
    return v;
  }

 private:
  struct Column {
    uint32_t at;     // byte offset in the block
    uint32_t lo;     // smallest byte found there
    uint32_t base;   // hi - lo + 1
    uint32_t table;  // where its 256 weights start in weights_
  };
  // The columns [first, last); its values lie below `range`.
  struct Word {
    size_t first, last;
    uint64_t range;
  };

  const unsigned char* base_;
  size_t stride_;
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

// Keys whose first words are equal: ordered on the next word, then each run
// of equal words on the one after, and so on; positions break the last ties.
class RunSorter {
 public:
  struct Item {
    uint64_t word;
    uint32_t pos;
  };

  explicit RunSorter(const KeyPacker& packer) : packer_(packer) {}

  // Orders the positions a[0..n) (ascending on entry) by the words from w on.
  void sort(uint32_t* a, size_t n, size_t w) {
    if (items_.size() < n) {
      items_.resize(n);
      tmp_.resize(n);
    }
    for (size_t i = 0; i < n; ++i) items_[i].pos = a[i];
    sort(items_.data(), tmp_.data(), n, w);
    for (size_t i = 0; i < n; ++i) a[i] = items_[i].pos;
  }

 private:
  static constexpr size_t kInsertionBelow = 16;  // runs this short: insertion sort on the words
  static constexpr size_t kRadixFrom = 256;      // runs this long: radix sort on words

  void sort(Item* a, Item* tmp, size_t n, size_t w) {
    if (n < 2) return;
    if (n < kInsertionBelow) return insertion(a, n, w);
    bool in_order = true;
    for (size_t i = 0; i < n; ++i) {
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

  // Equal in the words before `w`: compare the words from there.
  bool before(uint32_t x, uint32_t y, size_t w) const {
    for (; w < packer_.words(); ++w) {
      const uint64_t a = packer_.pack(x, w), b = packer_.pack(y, w);
      if (a != b) return a < b;
    }
    return false;
  }

  void insertion(Item* a, size_t n, size_t w) const {
    for (size_t i = 1; i < n; ++i) {
      const Item x = a[i];
      size_t j = i;
      // Entries arrive in position order, so moving only past strictly
      // greater keys keeps equal keys in position order.
      while (j > 0 && before(x.pos, a[j - 1].pos, w)) {
        a[j] = a[j - 1];
        --j;
      }
      a[j] = x;
    }
  }

  const KeyPacker& packer_;
  std::vector<Item> items_, tmp_;
};

// The sort: every key's first word and position make one 64-bit item,
// word << pos_bits | position, distinct numbers in the wanted order as far
// as the first word goes. The positions are first dealt by their items'
// top bits into buckets, straight into the result, in order within each
// bucket; each bucket, small enough for the caches on keys spread at all
// evenly, is then packed again, radix-sorted on its remaining bits and
// written back as positions. Runs of equal first words are then ordered on
// the later words. Beside the result only the top bits of each item are
// held (two bytes a key). On a large table each stage runs in parts on
// several threads: ranges of records, then groups of buckets.
class BucketSorter {
 public:
  BucketSorter(const KeyPacker& packer, uint32_t count, int pos_bits)
      : packer_(packer), count_(count), pos_bits_(pos_bits) {}

  std::vector<uint32_t> sort() {
    const int total = bits_below(packer_.range(0)) + pos_bits_;
    const int top = std::min(kTopBits, total);
    shift_ = total - top;
    const size_t buckets = size_t{1} << top;
    const unsigned parts = platform::parts_for(count_, kRecordsPerPart, kBuildThreads);
    auto first = [&](unsigned p) { return static_cast<uint32_t>(uint64_t{count_} * p / parts); };

    // Each part's records: their top bits, counted by bucket.
    std::unique_ptr<uint16_t[]> digit(new uint16_t[count_]);
    std::vector<uint32_t> at(parts * buckets, 0);
    std::vector<char> part_in_order(parts, 1);
    platform::run_parts(parts, [&](unsigned p) {
      uint32_t* counts = at.data() + p * buckets;
      uint64_t last = 0;
      for (uint32_t i = first(p); i < first(p + 1); ++i) {
        const uint64_t v = item(i);
        digit[i] = static_cast<uint16_t>(v >> shift_);
        ++counts[digit[i]];
        if (v < last) part_in_order[p] = 0;
        last = v;
      }
    });
    std::vector<uint32_t> order(count_);
    bool in_order = std::all_of(part_in_order.begin(), part_in_order.end(), [](char c) { return c != 0; });
    for (unsigned p = 1; in_order && p < parts; ++p) in_order = item(first(p) - 1) < item(first(p));
    if (in_order && packer_.words() == 1) {  // keys already in order
      for (uint32_t i = 0; i < count_; ++i) order[i] = i;
      return order;
    }
    // Where each part's records of each bucket go: bucket by bucket, part
    // after part, so that positions stay ascending within a bucket.
    std::vector<uint32_t> end(buckets);
    uint32_t sum = 0;
    for (size_t d = 0; d < buckets; ++d) {
      for (unsigned p = 0; p < parts; ++p) sum += std::exchange(at[p * buckets + d], sum);
      end[d] = sum;
    }
    platform::run_parts(parts, [&](unsigned p) {
      uint32_t* next = at.data() + p * buckets;
      for (uint32_t i = first(p); i < first(p + 1); ++i) order[next[digit[i]]++] = i;
    });
    digit.reset();
    // Groups of whole buckets of about equal size, one per part.
    std::vector<size_t> group(parts + 1, buckets);
    group[0] = 0;
    for (size_t d = 0, g = 1; d < buckets && g < parts; ++d)
      if (end[d] >= uint64_t{count_} * g / parts) group[g++] = d + 1;
    platform::run_parts(parts, [&](unsigned p) {
      size_t largest = 0;
      for (size_t d = group[p]; d < group[p + 1]; ++d)
        largest = std::max<size_t>(largest, end[d] - (d ? end[d - 1] : 0));
      std::vector<uint64_t> items(largest), tmp(largest);
      RunSorter runs(packer_);
      for (size_t d = group[p]; d < group[p + 1]; ++d) {
        const uint32_t s = d ? end[d - 1] : 0;
        if (end[d] - s > 1) sort_bucket(order.data() + s, end[d] - s, items.data(), tmp.data(), runs);
      }
    });
    return order;
  }

 private:
  static constexpr int kTopBits = 11;
  static constexpr size_t kRecordsPerPart = size_t{1} << 17;
  static constexpr size_t kInsertionBelow = 24;
  static constexpr size_t kAhead = 16;

  uint64_t item(uint32_t pos) const { return packer_.pack(pos, 0) << pos_bits_ | pos; }

  // Orders the positions order[0..n), one bucket's, ascending on entry.
  void sort_bucket(uint32_t* order, size_t n, uint64_t* items, uint64_t* tmp, RunSorter& runs) const {
    bool in_order = true;
    DigitCounts counts(0, n < kInsertionBelow ? 0 : shift_);
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(packer_.first_byte(order[i + kAhead], 0));
      items[i] = item(order[i]);
      counts.add(items[i]);
      if (i > 0 && items[i] < items[i - 1]) in_order = false;
    }
    if (!in_order) {
      if (n < kInsertionBelow) {
        for (size_t i = 1; i < n; ++i) {
          const uint64_t x = items[i];
          size_t j = i;
          for (; j > 0 && items[j - 1] > x; --j) items[j] = items[j - 1];
          items[j] = x;
        }
      } else {
        counts.sort(items, tmp, n, [](uint64_t v) { return v; });
      }
      const uint64_t mask = (uint64_t{1} << pos_bits_) - 1;
      for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(items[i] & mask);
    }
    if (packer_.words() < 2) return;
    for (size_t a = 0; a < n;) {
      size_t b = a + 1;
      while (b < n && items[b] >> pos_bits_ == items[a] >> pos_bits_) ++b;
      if (b - a > 1) runs.sort(order + a, b - a, 1);
      a = b;
    }
  }

  const KeyPacker& packer_;
  uint32_t count_;
  int pos_bits_;
  int shift_ = 0;
};

}  // namespace

std::vector<uint32_t> sort_keys(const KeyColumns& keys, uint32_t count) {
  auto position_order = [count] {
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    return order;
  };
  if (count < 2 || keys.key_size() == 0) return position_order();
  const int pos_bits = bits_below(count);
  const KeyPacker packer(keys, count, 64 - pos_bits);
  if (packer.words() == 0) return position_order();  // all keys equal
  return BucketSorter(packer, count, pos_bits).sort();
}

std::vector<uint32_t> sort_keys(const char* keys, int key_size, uint32_t count) {
  return sort_keys(KeyColumns::packed(keys, static_cast<size_t>(key_size)), count);
}

}  // namespace lb::table::ntx
