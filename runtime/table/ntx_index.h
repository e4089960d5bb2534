// NTX index files: written from a table's keys in one go, opened and checked
// whole, then searched and walked in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/status.h"
#include "runtime/platform/exclusive_file.h"

namespace lb::table {

class NtxIndex {
 public:
  // Writes a complete index file at `path`: `count` entries, entry i having
  // the `key_size` bytes at keys + i * key_size and record number i + 1,
  // ordered by key bytes (memcmp) and, among equal keys, by record number.
  // The file is written under a temporary name, flushed, and renamed over
  // `path`, so that a failure (disk full, I/O error) leaves the previous file
  // untouched and no temporary file behind. `expression` is stored as given.
  static Status write(const std::string& path, std::string_view expression, int key_size, const char* keys,
                      uint32_t count, const std::string& operation);

  // Opens `path` exclusively (held until the object is destroyed; a file
  // without write permission is opened read-only), checks it completely (any
  // defect is ErrorKind::Corrupt naming the file and the defect; a descending
  // index or one with a condition is refused so) and loads its entries in key
  // order.
  static Result<NtxIndex> open(const std::string& path, const std::string& operation);

  size_t size() const { return recnos_.size(); }
  int key_size() const { return key_size_; }
  const std::string& expression() const { return expression_; }
  const std::string& path() const { return file_.path(); }
  // Entry `pos` (0-based, in key order).
  std::string_view key(size_t pos) const {
    return std::string_view(keys_.data() + pos * static_cast<size_t>(key_size_), static_cast<size_t>(key_size_));
  }
  uint32_t recno(size_t pos) const { return recnos_[pos]; }
  // The first position whose key, cut to prefix.size() bytes, is >= prefix
  // (byte order); size() when there is none. A prefix longer than the key is
  // compared over the key's length.
  size_t lower_bound(std::string_view prefix) const;

 private:
  platform::ExclusiveFile file_;
  std::string expression_;
  int key_size_ = 0;
  std::vector<char> keys_;        // size() * key_size_ bytes, in key order
  std::vector<uint32_t> recnos_;  // parallel to the keys
};

}  // namespace lb::table
