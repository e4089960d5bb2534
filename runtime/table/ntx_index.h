// NTX index files: built from a table's keys in one go (and kept open), or
// opened and checked whole; then searched and walked in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/status.h"
#include "runtime/platform/exclusive_file.h"
#include "runtime/table/ntx_key_columns.h"

namespace lb::table {

class DbfTable;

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
  // read-back and re-check of the file it has just written.
  static Result<NtxIndex> create(const std::string& path, std::string_view expression, int key_size,
                                 std::vector<char> keys, const std::string& operation);
  // The same for the keys of `table`'s records, made of the record bytes
  // `parts` names (in key order), read where they lie: the index keeps no
  // copy of them and reads the table on each use, so it must not outlive
  // the table, and the key bytes must not change while it is held (see
  // own_keys()).
  static Result<NtxIndex> create(const std::string& path, std::string_view expression, const DbfTable& table,
                                 std::vector<ntx::KeyPart> parts, const std::string& operation);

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
  std::string key(size_t pos) const;
  // Compares entry pos's key, over its first `len` bytes (at most
  // key_size()), with `bytes`, as memcmp does.
  int compare_key(size_t pos, const char* bytes, size_t len) const;
  uint32_t recno(size_t pos) const { return recnos_[pos]; }
  // True when the index reads its keys from the table's bytes
  // [offset, offset + width) of a record, or some of them.
  bool reads_record_bytes(uint32_t offset, uint32_t width) const;
  // Takes a copy of the keys it reads from the table, so that the table's
  // bytes may change under it (its order stays that of the keys as they were).
  void own_keys();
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
  // The keys by record number (item recno - 1): read from table_, or from
  // keys_ when keys_by_record_.
  ntx::KeyColumns record_keys() const;

  // size() * key_size_ bytes: in key order, parallel to recnos_, or, for an
  // index built here from given keys, the table's keys in record order.
  std::vector<char> keys_;
  bool keys_by_record_ = false;
  // An index built from a table's records reads its keys there.
  const DbfTable* table_ = nullptr;
  std::vector<ntx::KeyPart> parts_;
  std::vector<uint32_t> recnos_;  // record numbers in key order
  bool unsaved_ = false;
};

}  // namespace lb::table
