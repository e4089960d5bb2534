/*
 * Keeps a whole table file in memory as image_ and lets changes reach the disk in stages. put,
 * set_deleted and the append methods edit the image and widen waiting_; write_waiting moves those
 * bytes to the file and into unsynced_; make_durable, behind commit and close, syncs them and
 * stamps the date and count into the header. Before writing, check_file compares the file with the
 * size, time and header last known, and a mismatch sets lost_, after which no more is written. The
 * image's header bytes must therefore match the file's at each check.
 */
#include "runtime/table/dbf_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "runtime/core/ascii.h"
#include "runtime/platform/file_writes.h"
#include "runtime/table/dbf_codec.h"

namespace lb::table {
namespace {

std::tm local_today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

Error no_record(const std::string& operation, const std::string& file, uint32_t recno, uint32_t count) {
  return make_error(ErrorKind::Argument, operation, file,
                    "record " + std::to_string(recno) + " outside 1.." + std::to_string(count), Allowed::Default);
}

// Retry writes again; Default goes on with the changes kept in memory.
Error write_error(const std::string& operation, const std::string& file, const char* what, int err) {
  Error e = make_os_error(ErrorKind::Write, operation, file, what, err);
  e.allow(Allowed::RetryOrDefault);
  return e;
}

int64_t mtime_ns(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void put_u32(char* at, uint32_t n) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
}

}  // namespace

// close() keeps the table open after a failed write so that a caller can try again; here no caller
// is left, so the table is released and its unwritten changes are dropped.
DbfTable::~DbfTable() {
  (void)close();
  if (is_open()) release();  // a last failure: nothing more can be done
}

DbfTable::DbfTable(DbfTable&& o) noexcept {
  *this = std::move(o);
}

// The table held so far is closed first, with its changes written if possible. The source gives up
// its spans, flags and counts along with the file, so that its own destructor has nothing to write
// to a file it no longer owns.
DbfTable& DbfTable::operator=(DbfTable&& o) noexcept {
  if (this == &o) return *this;
  (void)close();
  if (is_open()) release();
  file_ = std::move(o.file_);
  writing_ = o.writing_;
  fields_ = std::move(o.fields_);
  warnings_ = std::move(o.warnings_);
  count_ = std::exchange(o.count_, 0);
  beyond_count_ = std::exchange(o.beyond_count_, 0);
  disk_count_ = std::exchange(o.disk_count_, 0);
  header_length_ = std::exchange(o.header_length_, 0);
  record_length_ = std::exchange(o.record_length_, 0);
  image_ = std::move(o.image_);
  waiting_ = std::exchange(o.waiting_, Span{});
  unsynced_ = std::exchange(o.unsynced_, Span{});
  stamp_ = std::exchange(o.stamp_, false);
  changed_ = std::exchange(o.changed_, false);
  appended_ = std::exchange(o.appended_, false);
  file_size_ = std::exchange(o.file_size_, 0);
  file_mtime_ns_ = std::exchange(o.file_mtime_ns_, 0);
  lost_ = std::exchange(o.lost_, std::nullopt);
  redo_pending_ = std::exchange(o.redo_pending_, false);
  return *this;
}

namespace {
// Process-wide, called by open() between the read and the second fstat, the gap in which a change
// by another program must be noticed. An empty function turns it off.
std::function<void(const std::string&)> g_after_read;
}  // namespace

void set_after_read_hook(std::function<void(const std::string& path)> hook) {
  g_after_read = std::move(hook);
}

Result<DbfTable> DbfTable::open(const std::string& path, const std::string& operation) {
  auto f = platform::ExclusiveFile::open(path, platform::ExclusiveFile::Mode::ReadWrite, operation);
  if (!f) return f.error();
  DbfTable t;
  t.file_ = std::move(*f);
  // The state of the file before the read is the one recorded, and it must
  // still hold after the read: otherwise another program wrote meanwhile and
  // the file is read again, so that what was read is what the file holds,
  // and nothing it added is ever cut away as this table's own.
  constexpr int kReads = 3;
  struct stat st {};
  for (int attempt = 1;; ++attempt) {
    if (fstat(t.file_.fd(), &st) != 0) return make_os_error(ErrorKind::Read, operation, path, "stat", errno);
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size < dbf::kHeaderSize) return dbf::decode_layout({}, size, path, operation).error();
    if (!t.image_.resize(static_cast<size_t>(size)))
      return make_os_error(ErrorKind::Read, operation, path, "no memory for the table", ENOMEM);
    const int64_t read = t.image_.read_from(t.file_.fd());
    if (read < 0) return make_os_error(ErrorKind::Read, operation, path, "read", static_cast<int>(-read));
    if (g_after_read) g_after_read(path);
    struct stat after {};
    if (fstat(t.file_.fd(), &after) != 0) return make_os_error(ErrorKind::Read, operation, path, "stat", errno);
    // Leaving the loop needs a full read and the same size and time on both sides of it; a third
    // attempt that fails this gives up with kStepChanging.
    if (static_cast<uint64_t>(read) == size && after.st_size == st.st_size && mtime_ns(after) == mtime_ns(st)) break;
    if (attempt == kReads)
      return make_os_error(ErrorKind::Read, operation, path, kStepChanging, 0);
  }
  const size_t got = t.image_.size();
  auto layout = dbf::decode_layout(std::string_view(t.image_.data(), got), got, path, operation);
  if (!layout) return layout.error();
  t.fields_ = std::move(layout->fields);
  t.warnings_ = std::move(layout->warnings);
  // Equal at first; appends move count_ alone, and the difference tells make_durable that the
  // header's count must be rewritten.
  t.count_ = t.disk_count_ = layout->record_count;
  t.beyond_count_ = layout->records_beyond_count;
  t.header_length_ = layout->header_length;
  t.record_length_ = layout->record_length;
  t.file_size_ = static_cast<uint64_t>(st.st_size);
  t.file_mtime_ns_ = mtime_ns(st);
  return t;
}

Result<DbfTable> DbfTable::create(const std::string& path, std::vector<DbfField> fields, const std::tm& today,
                                  const std::string& operation) {
  // Comes before the open, which truncates: a bad field list leaves a file already at path
  // untouched.
  if (Status s = dbf::check_fields(fields, path); !s) return s.error();
  auto f = platform::ExclusiveFile::open(path, platform::ExclusiveFile::Mode::CreateTruncate, operation);
  if (!f) return f.error();
  DbfTable t;
  t.file_ = std::move(*f);
  std::string image = dbf::encode_header(fields, 0, today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
  image += dbf::kEndOfFile;
  if (int err = platform::write_whole_at(t.file_.fd(), image, 0))
    return make_os_error(ErrorKind::Create, operation, path, "write", err);
  if (!t.image_.resize(image.size())) return make_os_error(ErrorKind::Create, operation, path, "memory", ENOMEM);
  std::memcpy(t.image_.data(), image.data(), image.size());
  t.header_length_ = static_cast<uint32_t>(image.size() - 1);
  t.record_length_ = 1;
  for (const auto& fd : fields) t.record_length_ += static_cast<uint32_t>(fd.width);
  t.fields_ = std::move(fields);
  t.note_file_state();
  return t;
}

int DbfTable::field_index(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (equal_ignoring_case(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// Only recno is checked here: field must be a valid index, so the -1 that field_index returns for
// an unknown name must not be passed on.
Result<Value> DbfTable::get(uint32_t recno, int field) const {
  if (recno < 1 || recno > count_) return no_record("FIELDGET", file_.path(), recno, count_);
  auto v = dbf::decode_value(fields_[static_cast<size_t>(field)], field_bytes(recno, field));
  if (!v) {
    Error e = v.error();
    e.file = file_.path();
    e.detail += " (record " + std::to_string(recno) + ")";
    e.allow(Allowed::Default);
    return e;
  }
  return v;
}

// Called after the table's own writes, so that check_file does not take the new size or time for
// another program's work.
void DbfTable::note_file_state() {
  struct stat st {};
  if (fstat(file_.fd(), &st) != 0) return;  // the next check fails and says so
  file_size_ = static_cast<uint64_t>(st.st_size);
  file_mtime_ns_ = mtime_ns(st);
}

// A mismatch is final: lost_ is set and each later call returns it. A failing fstat or pread is
// reported without setting lost_, so a later call checks afresh.
Status DbfTable::check_file() {
  if (lost_) return *lost_;
  auto lose = [&](std::string detail) {
    lost_ =
        make_error(ErrorKind::Write, writing_, file_.path(),
                   detail + "; nothing more is written to it (the changes not yet written are lost)", Allowed::Default);
    lost_->step = kStepChanged;
    return *lost_;
  };
  struct stat st {};
  if (fstat(file_.fd(), &st) != 0) return write_error(writing_, file_.path(), "stat", errno);
  if (static_cast<uint64_t>(st.st_size) != file_size_)
    return lose("another program changed the file (now " + std::to_string(st.st_size) + " bytes, left at " +
                std::to_string(file_size_) + ")");
  if (mtime_ns(st) != file_mtime_ns_) return lose("another program wrote into the file");
  // The descriptor still refers to the opened file after a rename or removal, so its size and time
  // would look unchanged; the path needs its own check.
  if (!file_.names_this_file()) return lose("another program replaced or removed the file");
  // Catches a header change that left size and time alike. It works only while the image's header
  // equals the file's, which is why appends leave the old count there until the stamp is written.
  std::string header(header_length_, '\0');
  const ssize_t got = pread(file_.fd(), header.data(), header.size(), 0);
  if (got < 0) return make_os_error(ErrorKind::Read, writing_, file_.path(), "read", errno);
  if (static_cast<size_t>(got) != header.size() || std::memcmp(header.data(), image_.data(), header.size()) != 0)
    return lose("another program changed the file's header");
  return {};
}

Status DbfTable::write_bytes(uint64_t offset, const char* bytes, size_t size) {
  if (int err = platform::write_whole_at(file_.fd(), std::string_view(bytes, size), offset)) {
    note_file_state();  // a partial write is the table's own
    return write_error(writing_, file_.path(), "write", err);
  }
  return {};
}

Status DbfTable::write_waiting() {
  // Bytes beyond the count, tolerated at open, give way only to records this
  // table appended over them: then the file ends where the image does.
  const bool cut = appended_ && file_size_ > image_.size();
  // With a header of 65, records of 10 bytes, a count of 2 and 116 bytes, the file holds 3 records
  // beyond the count. Appending one makes the image 96 bytes, so cut is true and the file shrinks
  // from 116 to 96.
  if (waiting_.empty() && !cut) return {};
  if (Status s = check_file(); !s) return s;
  if (!waiting_.empty()) {
    Status s = write_bytes(waiting_.lo, image_.data() + waiting_.lo, static_cast<size_t>(waiting_.hi - waiting_.lo));
    if (!s) return s;
    unsynced_.add(waiting_);
    waiting_ = Span{};
  }
  if (cut && ftruncate(file_.fd(), static_cast<off_t>(image_.size())) != 0) {
    note_file_state();
    return write_error(writing_, file_.path(), "truncate", errno);
  }
  note_file_state();
  return {};
}

Status DbfTable::sync() {
  if (int err = platform::sync_file(file_.fd())) {
    // What the failed sync covered may never reach the disk: write it again.
    // The header's bytes come back with the next stamp, after the records.
    waiting_.add(std::max<uint64_t>(unsynced_.lo, header_length_), unsynced_.hi);
    unsynced_ = Span{};
    stamp_ = true;
    return write_error(writing_, file_.path(), "sync", err);
  }
  unsynced_ = Span{};
  return {};
}

// The range asked for is ignored: the whole waiting span goes out through write_waiting, and
// nothing is synced here.
Status DbfTable::write_out(uint64_t, uint64_t) {
  if (lost_) return *lost_;
  return write_waiting();
}

Status DbfTable::put(uint32_t recno, int field, const Value& value) {
  if (recno < 1 || recno > count_) return no_record("REPLACE", file_.path(), recno, count_);
  const DbfField& f = fields_[static_cast<size_t>(field)];
  auto bytes = dbf::encode_value(f, value);
  if (!bytes) {
    Error e = bytes.error();
    e.file = file_.path();
    return e;
  }
  return put_encoded(recno, field, *bytes);
}

// bytes must already be in stored form and exactly as wide as the field, or the copy would spill
// into the next one or leave old bytes behind.
Status DbfTable::put_encoded(uint32_t recno, int field, std::string_view bytes) {
  writing_ = "REPLACE";
  if (recno < 1 || recno > count_) return no_record("REPLACE", file_.path(), recno, count_);
  const DbfField& f = fields_[static_cast<size_t>(field)];
  if (bytes.size() != static_cast<size_t>(f.width))
    return make_error(
        ErrorKind::Argument, "REPLACE", file_.path(),
        std::to_string(bytes.size()) + " bytes for field " + f.name + " of width " + std::to_string(f.width),
        Allowed::QuitOnly);
  // The cast makes the product 64-bit, so it cannot wrap for large tables. With a header of 65,
  // records of 11 bytes and offset 1, record 3 gives 65 + 22 + 1 = 88.
  const uint64_t at =
      header_length_ + static_cast<uint64_t>(recno - 1) * record_length_ + static_cast<uint64_t>(f.offset);
  if (Status s = make_room(at, at + bytes.size()); !s) return s;
  std::memcpy(image_.data() + at, bytes.data(), bytes.size());
  waiting_.add(at, at + bytes.size());
  changed_ = stamp_ = true;
  return {};
}

Status DbfTable::set_deleted(uint32_t recno, bool deleted) {
  writing_ = "DELETE";
  if (recno < 1 || recno > count_) return no_record("DELETE", file_.path(), recno, count_);
  const uint64_t at = header_length_ + static_cast<uint64_t>(recno - 1) * record_length_;
  if (Status s = make_room(at, at + 1); !s) return s;
  image_.data()[at] = deleted ? dbf::kDeleted : dbf::kLive;
  waiting_.add(at, at + 1);
  changed_ = stamp_ = true;
  return {};
}

// rows must be count whole records of record_length_ bytes, flag byte included. The count is
// raised last, after the steps that can fail.
Result<uint32_t> DbfTable::append_records(std::string_view rows, uint32_t count) {
  writing_ = "APPEND";
  if (static_cast<uint64_t>(count_) + count > 0xFFFFFFFFu)
    return make_error(ErrorKind::Argument, "APPEND", file_.path(), "too many records", Allowed::Default);
  // The first new record overwrites the old end mark. For a header of 65, records of 11 bytes and
  // 2 present, one more goes to 87..97 and the new mark to 98, with end at 99.
  const uint64_t at = header_length_ + static_cast<uint64_t>(count_) * record_length_;
  const uint64_t end = at + rows.size() + 1;  // records and the end mark
  if (Status s = make_room(at, end); !s) return s.error();
  if (!image_.resize(static_cast<size_t>(end)))
    return write_error("APPEND", file_.path(), "no memory for the records", ENOMEM);
  std::memcpy(image_.data() + at, rows.data(), rows.size());
  image_.data()[end - 1] = dbf::kEndOfFile;
  waiting_.add(at, end);
  const uint32_t first = count_ + 1;
  count_ += count;
  changed_ = stamp_ = appended_ = true;
  return first;
}

Result<uint32_t> DbfTable::append_blank(uint32_t count) {
  const std::string blank = dbf::blank_record(fields_, record_length_);
  std::string rows;
  rows.reserve(static_cast<size_t>(count) * record_length_);
  for (uint32_t i = 0; i < count; ++i) rows += blank;
  return append_records(rows, count);
}

Result<uint32_t> DbfTable::append(const std::vector<Value>& values) {
  if (values.size() > fields_.size())
    return make_error(ErrorKind::Argument, "APPEND", file_.path(), "more values than fields", Allowed::QuitOnly);
  // The record is built whole, every value checked, before anything changes.
  std::string rec = dbf::blank_record(fields_, record_length_);
  for (size_t i = 0; i < values.size(); ++i) {
    // A nil value, like a value left off the end of the list, leaves its field blank.
    if (is_nil(values[i])) continue;
    auto b = dbf::encode_value(fields_[i], values[i]);
    if (!b) {
      Error e = b.error();
      e.file = file_.path();
      e.operation = "APPEND";
      return e;
    }
    std::memcpy(&rec[static_cast<size_t>(fields_[i].offset)], b->data(), b->size());
  }
  return append_records(rec, 1);
}

Status DbfTable::commit(const std::tm& today) {
  writing_ = "DBCOMMIT";
  return make_durable(today);
}

// The order guards the count: new records are written and synced before the header mentions them,
// since a count ahead of the records would make decode_layout refuse the table as truncated. A
// last sync covers the stamp, and then the redo record is dropped.
Status DbfTable::make_durable(const std::tm& today) {
  if (!file_.is_open()) return {};
  if (lost_) return *lost_;
  if (!stamp_ && waiting_.empty() && unsynced_.empty()) {
    drop_redo_record();
    return {};
  }
  if (Status s = write_waiting(); !s) return s;
  // The records are on the disk before a count that covers them.
  if (count_ != disk_count_) {
    if (Status s = sync(); !s) return s;
  }
  if (stamp_) {
    // The date, and the count only when appends moved it.
    char stamp[7];
    stamp[0] = static_cast<char>(std::clamp(today.tm_year, 0, 255));
    stamp[1] = static_cast<char>(today.tm_mon + 1);
    stamp[2] = static_cast<char>(today.tm_mday);
    put_u32(stamp + 3, count_);
    // Bytes 1 to 3 are the date and 4 to 7 the count; an unchanged count is left alone by writing
    // 3 bytes instead of 7.
    const size_t size = count_ != disk_count_ ? sizeof stamp : 3;
    if (Status s = check_file(); !s) return s;
    if (Status s = write_bytes(1, stamp, size); !s) {
      // Part of the stamp may be on the disk: the header as the file now
      // holds it is this table's own, not another program's change. The
      // next commit stamps it whole.
      (void)pread(file_.fd(), image_.data() + 1, size, 1);
      return s;
    }
    // The image follows the file, not the other way round: changed before a write that then
    // failed, it would make check_file report another program's change.
    std::memcpy(image_.data() + 1, stamp, size);
    unsynced_.add(1, 1 + size);
    note_file_state();
    stamp_ = false;
  }
  if (Status s = sync(); !s) return s;
  // Set only after the final sync; if that fails, the counts still differ and the next attempt
  // stamps the count again.
  disk_count_ = count_;
  drop_redo_record();
  return {};
}

void DbfTable::drop_redo_record() {
  if (!redo_pending_) return;
  const int err = platform::remove_file_durably(redo_record_path(file_.path()));
  // One that cannot be removed now is tried again at the next durable point;
  // left for good, the next open does the write again, which changes nothing.
  if (err == 0 || err == ENOENT) redo_pending_ = false;
}

void DbfTable::release() {
  redo_pending_ = false;
  image_.clear();
  file_.close();
  waiting_ = unsynced_ = Span{};
  stamp_ = changed_ = appended_ = false;
  lost_.reset();
}

// A second call finds no open file and succeeds. A lost table is released even though its error is
// returned, because writing again could not succeed; other failures keep it open with its changes.
Status DbfTable::close(const std::tm& today) {
  if (!file_.is_open()) return {};
  writing_ = "DBCLOSEAREA";
  Status result = make_durable(today);
  if (!result && !lost_) return result;  // kept open: closing again writes again
  release();
  return result;
}

Status DbfTable::close() {
  return close(local_today());
}

}  // namespace lb::table
