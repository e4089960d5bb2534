// NTX index files: built from a table's keys in one go (and kept open), or
// opened and checked whole; then searched and walked in memory.
#pragma once

#include <cstdint>
#include <mutex>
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
  // The file replaces `path` whole (platform::replace_held_file): a failure
  // (disk full, I/O error) leaves the previous file untouched and no
  // temporary file behind, and a file another holder has open is refused
  // with InUse and left as it is. `expression` is stored as given.
  static Status write(const std::string& path, std::string_view expression, int key_size, const char* keys,
                      uint32_t count, const std::string& operation);

  // Writes the file as write() does for `keys` (key i - 1 being the key of
  // record i, keys.size() a multiple of key_size), with the same failure
  // guarantees, and returns it held exclusively from before it takes the
  // name, with its entries in memory, keeping `keys`: a build needs no
  // read-back and re-check of the file it has just written. Builds running
  // at once that share `sort_turn` sort one at a time (each holds it while
  // it sorts), so that their sort buffers are never all in memory together.
  static Result<NtxIndex> create(const std::string& path, std::string_view expression, int key_size,
                                 std::vector<char> keys, const std::string& operation, std::mutex* sort_turn = nullptr);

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
  // True when `path` names the file this index holds open.
  bool is_file(const std::string& path) const { return file_.is_same_file(path); }
  // Entry `pos` (0-based, in key order).
  std::string_view key(size_t pos) const {
    const size_t at = keys_by_record_ ? recnos_[pos] - 1 : pos;
    return std::string_view(keys_.data() + at * static_cast<size_t>(key_size_), static_cast<size_t>(key_size_));
  }
  uint32_t recno(size_t pos) const { return recnos_[pos]; }
  // Adds the entry of a record just appended to the table (its number above
  // every other), after the entries of equal keys, in memory; save() writes
  // the file again. `key` has key_size() bytes.
  void add(uint32_t recno, std::string_view key);
  // True after add() until save().
  bool unsaved() const { return unsaved_; }
  // Writes every entry over the held file and syncs it. Not atomic, which an
  // index need not be: the program builds its indexes anew at every opening.
  Status save(const std::string& operation);

  // The first position whose key, cut to prefix.size() bytes, is >= prefix
  // (byte order); size() when there is none. A prefix longer than the key is
  // compared over the key's length.
  size_t lower_bound(std::string_view prefix) const;

 private:
  platform::ExclusiveFile file_;
  std::string expression_;
  int key_size_ = 0;
  // size() * key_size_ bytes: in key order, parallel to recnos_, or, for an
  // index built here, the table's keys in record order.
  std::vector<char> keys_;
  bool keys_by_record_ = false;
  std::vector<uint32_t> recnos_;  // record numbers in key order
  bool unsaved_ = false;
};

}  // namespace lb::table
