// One open dBASE III table file: checked at open, held exclusively, read
// into memory, changes written back in batches and at durable points, each
// write made only into the file that was opened, as it was left.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/status.h"
#include "runtime/core/value.h"
#include "runtime/platform/exclusive_file.h"
#include "runtime/table/bulk_write.h"
#include "runtime/table/dbf_codec.h"
#include "runtime/table/dbf_field.h"
#include "runtime/table/table_image.h"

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
  // The file's state (size, modification time) is taken before the read
  // and checked after it: a file another program changed meanwhile is read
  // again (Read error when it keeps changing), so that nothing it wrote is
  // taken for this table's own.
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
  // Whole records the file held after the header's count when it was
  // opened: never read, never written (until an append takes their place).
  uint32_t records_beyond_count() const { return beyond_count_; }

  // Record access; `recno` must be 1..record_count(). Views stay valid until
  // the next append or close.
  std::string_view record(uint32_t recno) const {
    return std::string_view(image_.data() + header_length_ + static_cast<size_t>(recno - 1) * record_length_,
                            record_length_);
  }
  bool deleted(uint32_t recno) const { return record(recno)[0] == '*'; }
  std::string_view field_bytes(uint32_t recno, int field) const {
    const DbfField& f = fields_[static_cast<size_t>(field)];
    return record(recno).substr(static_cast<size_t>(f.offset), static_cast<size_t>(f.width));
  }
  // The typed value of a field (see dbf::decode_value); Corrupt for an
  // unreadable numeric or date text, Argument for a record outside the table.
  Result<Value> get(uint32_t recno, int field) const;
  // A numeric field as a plain double, for scans: 0 when it holds no number.
  double number(uint32_t recno, int field) const {
    double v = 0;
    return dbf::parse_number(field_bytes(recno, field), v) ? v : 0;
  }
  // The same, telling a field that holds no number (letters, two points, the
  // asterisks of a value that did not fit; see dbf::parse_number) from one
  // that holds 0: false, with `out` 0, for the first. Blanks read as 0.
  bool read_number(uint32_t recno, int field, double& out) const {
    out = 0;
    if (dbf::parse_number(field_bytes(recno, field), out)) return true;
    out = 0;
    return false;
  }

  // Writes one field of one record. The value is checked and encoded first
  // (DataWidth, Argument, also for a record outside the table): on error
  // nothing changes. Changes are kept in memory and written to the file in
  // batches; a batch that cannot be written (Write, or the file changed by
  // another program) is reported by the call that would add to it, before
  // anything changes, and stays to be written again. `field` must be valid.
  Status put(uint32_t recno, int field, const Value& value);
  // Writes bytes that encode_value() made for this field: the same as put()
  // of that value, without encoding it again (for one value written to many
  // records). Argument when `bytes` is not as wide as the field.
  Status put_encoded(uint32_t recno, int field, std::string_view bytes);
  // Marks or clears the deletion flag, as put() writes.
  Status set_deleted(uint32_t recno, bool deleted);
  // Appends `count` blank records (fill them with put(): the fast way to
  // build a big table). Returns the first new record number. The header's
  // count follows at the next commit, once the records are on the disk.
  Result<uint32_t> append_blank(uint32_t count = 1);
  // Appends one record holding `values` in field order (missing: blank).
  // The values are all checked before anything changes.
  Result<uint32_t> append(const std::vector<Value>& values);

  // A bulk write (bulk_write.h) is announced before its first change:
  // every change so far is made durable (as commit(today)), then the redo
  // record is written beside the table (its own temporary name, synced,
  // renamed, the folder synced). The record stays until a later commit or
  // close has made the table durable, which removes it (the folder synced).
  // Argument when the write does not fit the table (fields, widths, records);
  // a commit's errors; Create/Write for the record. On error nothing of the
  // write has been done, and calling again announces it again.
  Status begin_bulk_write(const BulkWrite& write, const std::tm& today);
  // Does the write on `records` (every record when null; a Restore's own
  // records always): each record the write covers gets its value through
  // put_encoded(), passed over when it holds it already, so a write stopped
  // by an error is done again whole by calling again. Changes wait for the
  // next commit, as put() leaves them.
  Status apply_bulk_write(const BulkWrite& write, const std::vector<uint32_t>* records = nullptr);
  // The bytes `write` gives record `recno`, or nothing when it covers it not.
  std::optional<std::string_view> bulk_value(const BulkWrite& write, uint32_t recno) const;
  // Acts on a redo record left beside the table by a kill or a power cut;
  // call it right after open, before anything else reads or writes. A record
  // for this table as it was left: the write is done again on every record,
  // the table made durable (stamped `today`) and the record removed
  // (Completed). A record that does not match the table (another table's,
  // or the table changed since) or that is damaged is renamed aside
  // ("<record>-nao-confere", "<record>-danificado", a number added when that
  // name is taken) and the table left as it is. Errors: the write's or the
  // commit's (the record stays, so the next open does it again), Create for
  // a record that cannot be renamed aside.
  Result<InterruptedWrite> complete_interrupted_write(const std::tm& today);
  // The table as a redo record names it.
  TableIdentity identity() const;

  // True once a record has been changed or appended since open.
  bool changed() const { return changed_; }
  // DBCOMMIT: makes every change so far durable: the records are written
  // and synced, then (after a change) the header's last-update date
  // (`today`) and, after appends, its record count, synced again; a power
  // cut at any point leaves a table that opens. On failure nothing is
  // forgotten: the next commit or close writes it all again.
  Status commit(const std::tm& today);
  // Commits, then releases the file. When the commit fails the table stays
  // open with its data and its lock, so that closing again (Retry) writes
  // again; only a file changed by another program is let go (nothing more
  // can be written to it), with the error. Safe to call twice.
  Status close(const std::tm& today);
  Status close();  // with today's local date

 private:
  // The batching state, as it stands between any two calls (every public
  // call leaves it so, on success and on failure alike):
  // - image_ holds the file as it is to be; its header bytes
  //   [0, header_length_) are the ones the file holds (check_file compares
  //   them), also after a failed or partial stamp, which reads back what it
  //   left.
  // - waiting_ covers every byte changed in memory and not yet written, and
  //   only record bytes and the end mark (never the header). Changes enter
  //   it only after make_room, which writes it out first when the span would
  //   grow beyond kBatchBytes, so it spans at most kBatchBytes or one
  //   change (more only after a failed sync, below).
  // - unsynced_ covers the bytes written since the last successful sync;
  //   a failed sync puts its record bytes back into waiting_ and sets
  //   stamp_, so that nothing written may be lost unseen.
  // - file_size_ and file_mtime_ns_ are the file's state after this table's
  //   last write (at open: from before the read, checked after it); every
  //   write is preceded by check_file against them, and followed by
  //   note_file_state, a failed or partial write included.
  // - disk_count_ <= count_, and disk_count_ is the count the header on the
  //   disk holds, synced; they differ only after appends not yet committed.
  // - appended_: records were appended since open; only then may the file
  //   be cut to the image's length (bytes beyond the old count gave way to
  //   them); bytes beyond the count are otherwise never touched.
  // - stamp_: a change not yet covered by a synced header stamp.
  // - lost_: once set, nothing is written any more; waiting_ stays as it is.
  // write_out / write_waiting leave waiting_ empty once its bytes are
  // written and as it was when the write fails; make_durable, on success,
  // leaves waiting_ and unsynced_ empty, stamp_ false and disk_count_ ==
  // count_.

  // Bytes changed in memory and not yet written that make a batch: writing
  // them in one call keeps a rewrite of every record cheap.
  static constexpr uint64_t kBatchBytes = uint64_t{4} << 20;

  // A range of file offsets [lo, hi); empty when lo >= hi.
  struct Span {
    uint64_t lo = 0, hi = 0;
    bool empty() const { return lo >= hi; }
    void add(uint64_t from, uint64_t to) {
      if (from >= to) return;
      lo = empty() ? from : std::min(lo, from);
      hi = empty() ? to : std::max(hi, to);
    }
    void add(const Span& other) { add(other.lo, other.hi); }
  };

  // Before [lo, hi) changes in memory: writes out what is waiting when the
  // batch would grow beyond kBatchBytes. An error leaves everything as it was.
  Status make_room(uint64_t lo, uint64_t hi) {
    if (!lost_ && (waiting_.empty() || std::max(waiting_.hi, hi) - std::min(waiting_.lo, lo) <= kBatchBytes)) return {};
    return write_out(lo, hi);
  }
  Status write_out(uint64_t lo, uint64_t hi);
  // commit() and close(): everything written, synced, the header stamped.
  Status make_durable(const std::tm& today);
  // Writes every byte waiting (checking the file first) and, after appends
  // over data beyond the old count, cuts the file to the image's length.
  Status write_waiting();
  // The file is still the one opened, as this table left it: the name names
  // it, its size and modification time are the ones of the last write, its
  // header holds the bytes written. Otherwise the table stops writing.
  Status check_file();
  Status write_bytes(uint64_t offset, const char* bytes, size_t size);
  // fsync; on failure every record byte written since the last sync waits
  // again and the header is to be stamped again.
  Status sync();
  void note_file_state();
  Result<uint32_t> append_records(std::string_view rows, uint32_t count);
  void release();
  // After the table's own sync: removes the redo record of an announced
  // bulk write, if one is there.
  void drop_redo_record();

  platform::ExclusiveFile file_;
  const char* writing_ = "REPLACE";  // the writing operation under way, for its errors
  std::vector<DbfField> fields_;
  std::vector<std::string> warnings_;
  uint32_t count_ = 0;         // records, appended ones included
  uint32_t disk_count_ = 0;    // the count the header holds on the disk, synced
  uint32_t beyond_count_ = 0;  // whole records after the count at open
  uint32_t header_length_ = 0;
  uint32_t record_length_ = 0;
  // The file's bytes as they are to be: header, records, end mark.
  TableImage image_;
  Span waiting_;        // changed in memory, not yet written
  Span unsynced_;       // written since the last successful sync
  bool stamp_ = false;  // a change since the header was last stamped
  bool changed_ = false;
  bool appended_ = false;  // records appended since open
  // The file as this table last left it.
  uint64_t file_size_ = 0;
  int64_t file_mtime_ns_ = 0;
  // Set when the file was found changed by another program: every later
  // write is refused with it.
  std::optional<Error> lost_;
  // A redo record is beside the table until the next durable point.
  bool redo_pending_ = false;
};

// For tests: `hook` runs inside DbfTable::open right after the file is read,
// as another program writing meanwhile would (empty: none).
void set_after_read_hook(std::function<void(const std::string& path)> hook);

}  // namespace lb::table
