// One open dBASE III table file: checked at open, held exclusively, read
// from memory, every change written through to the file at once.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/status.h"
#include "runtime/core/value.h"
#include "runtime/platform/exclusive_file.h"
#include "runtime/table/dbf_codec.h"
#include "runtime/table/dbf_field.h"

namespace lb::table {

class DbfTable {
 public:
  DbfTable() = default;
  ~DbfTable();  // closes (as close() with today's local date), errors ignored
  DbfTable(DbfTable&& other) noexcept;
  DbfTable& operator=(DbfTable&& other) noexcept;
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;

  // Opens the file at `path` (an OS path; resolve names first) exclusively
  // and read-write, and checks it whole. Errors: InUse when another holder
  // has the file; Open (errno) when it cannot be opened; Corrupt, naming the
  // file and the defect, for a damaged or foreign table. Only the first N
  // records (the header's count) are ever seen.
  static Result<DbfTable> open(const std::string& path, const std::string& operation = "DBUSEAREA");

  // Creates (replacing) a table with `fields` (offsets filled in) and no
  // records, and keeps it open exclusively. Argument for impossible fields,
  // Create/InUse when the file cannot be made.
  static Result<DbfTable> create(const std::string& path, std::vector<DbfField> fields, const std::tm& today,
                                 const std::string& operation = "DBCREATE");

  bool is_open() const { return file_.is_open(); }
  const std::string& path() const { return file_.path(); }
  const std::vector<DbfField>& fields() const { return fields_; }
  // Index of the field named `name` (ASCII case ignored), or -1.
  int field_index(std::string_view name) const;
  uint32_t record_count() const { return count_; }
  uint32_t record_length() const { return record_length_; }
  uint32_t header_length() const { return header_length_; }
  // Oddities tolerated at open (missing end mark, data beyond the count...).
  const std::vector<std::string>& warnings() const { return warnings_; }

  // Record access; `recno` must be 1..record_count(). Views stay valid until
  // the next append or close.
  std::string_view record(uint32_t recno) const {
    return std::string_view(data_ + header_length_ + static_cast<size_t>(recno - 1) * record_length_, record_length_);
  }
  bool deleted(uint32_t recno) const { return record(recno)[0] == '*'; }
  std::string_view field_bytes(uint32_t recno, int field) const {
    const DbfField& f = fields_[static_cast<size_t>(field)];
    return record(recno).substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
  }
  // The typed value of a field (see dbf::decode_value); Corrupt for an
  // unreadable numeric or date text, Argument for a record outside the table.
  Result<Value> get(uint32_t recno, int field) const;
  // A numeric field as a plain double, for scans: 0 when unreadable.
  double number(uint32_t recno, int field) const {
    double v = 0;
    return dbf::parse_number(field_bytes(recno, field), v) ? v : 0;
  }

  // Writes one field of one record. The value is checked and encoded first
  // (DataWidth, Argument, also for a record outside the table): on error
  // nothing changes. Write on an I/O failure. `field` must be a valid index.
  Status put(uint32_t recno, int field, const Value& value);
  // Marks or clears the deletion flag.
  Status set_deleted(uint32_t recno, bool deleted);
  // Fills appended blank records with put(): the fast way to build a big table.
  // Appends `count` blank records: their bytes, then the end mark, then the
  // new count are written, in that order. Returns the first new record number.
  Result<uint32_t> append_blank(uint32_t count = 1);
  // Appends one record holding `values` in field order (missing: blank).
  // The values are all checked before anything is written.
  Result<uint32_t> append(const std::vector<Value>& values);

  // True once a record has been changed or appended since open.
  bool changed() const { return changed_; }
  // Makes every change durable (fsync).
  Status flush();
  // DBCOMMIT: makes every change so far durable: the records, then (after
  // a change) the header's count and last-update date (`today`), synced.
  // On failure nothing is forgotten: the next commit or close writes again.
  Status commit(const std::tm& today);
  // After a change, rewrites the header's count and last-update date
  // (`today`); then flushes and releases the file. Safe to call twice.
  Status close(const std::tm& today);
  Status close();  // with today's local date

 private:
  // Smallest mapping made for appends.
  static constexpr uint64_t kMinCapacity = 1 << 20;

  Status write_at(uint64_t offset, const char* bytes, size_t size, const char* what);
  // Maps `capacity` bytes (at least the file's `file_size`), or reads a
  // private copy of the file where mapping is refused.
  Status remap(uint64_t file_size, uint64_t capacity);
  // Writes `count` whole records (`rows`), the end mark and the new count,
  // in that order, and makes them visible. Returns the first new number.
  Result<uint32_t> append_records(std::string rows, uint32_t count);
  void release();

  platform::ExclusiveFile file_;
  std::string operation_;
  std::vector<DbfField> fields_;
  std::vector<std::string> warnings_;
  uint32_t count_ = 0;
  uint32_t header_length_ = 0;
  uint32_t record_length_ = 0;
  // The file's bytes: a shared mapping (stores reach the file at once) or,
  // where mapping is refused, a private copy written through with pwrite.
  char* data_ = nullptr;
  size_t size_ = 0;      // bytes of the file
  size_t capacity_ = 0;  // bytes mapped (>= size_); 0 for the copy
  bool mapped_ = false;
  std::vector<char> copy_;
  bool changed_ = false;
};

}  // namespace lb::table
