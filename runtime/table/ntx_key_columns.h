// Where an index finds its keys without a copy of them: item i's key joins,
// in order, byte ranges of the block at base + i * stride. A table's records
// (block = record, ranges = the key's fields) and a buffer of keys packed
// one after another (block = key, one range) are both such columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lb::table::ntx {

struct KeyPart {
  uint32_t offset = 0;  // in the block
  uint32_t width = 0;
};

struct KeyColumns {
  const char* base = nullptr;
  size_t stride = 0;
  std::vector<KeyPart> parts;  // in key order, neighbours that touch joined into one

  // Keys packed one after another, key_size bytes each.
  static KeyColumns packed(const char* keys, size_t key_size) {
    return {keys, key_size, {{0, static_cast<uint32_t>(key_size)}}};
  }

  size_t key_size() const {
    size_t n = 0;
    for (const KeyPart& p : parts) n += p.width;
    return n;
  }
  const char* block(size_t i) const { return base + i * stride; }
  // Key byte j of item i is at block(i) + byte_offset(j).
  size_t byte_offset(size_t j) const {
    for (const KeyPart& p : parts) {
      if (j < p.width) return p.offset + j;
      j -= p.width;
    }
    return 0;
  }
  // Writes item i's key_size() bytes to `out`.
  void copy(size_t i, char* out) const {
    const char* b = block(i);
    for (const KeyPart& p : parts) {
      std::memcpy(out, b + p.offset, p.width);
      out += p.width;
    }
  }
  // Compares item i's key, over its first `len` bytes (len <= key_size()),
  // with `bytes`, as memcmp does.
  int compare(size_t i, const char* bytes, size_t len) const {
    const char* b = block(i);
    for (const KeyPart& p : parts) {
      if (len == 0) return 0;
      const size_t n = p.width < len ? p.width : len;
      if (int c = std::memcmp(b + p.offset, bytes, n)) return c;
      bytes += n;
      len -= n;
    }
    return 0;
  }
};

}  // namespace lb::table::ntx
