#include "runtime/table/dbf_table.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "runtime/table/dbf_codec.h"

namespace lb::table {
namespace {

std::tm local_today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

Error no_record(const std::string& operation, const std::string& file, uint32_t recno, uint32_t count) {
  Error e;
  e.kind = ErrorKind::Argument;
  e.operation = operation;
  e.file = file;
  e.detail = "record " + std::to_string(recno) + " outside 1.." + std::to_string(count);
  e.can_retry = false;
  e.can_default = true;
  return e;
}

}  // namespace

DbfTable::~DbfTable() {
  (void)close();
}

DbfTable::DbfTable(DbfTable&& o) noexcept {
  *this = std::move(o);
}

DbfTable& DbfTable::operator=(DbfTable&& o) noexcept {
  if (this == &o) return *this;
  (void)close();
  file_ = std::move(o.file_);
  operation_ = std::move(o.operation_);
  fields_ = std::move(o.fields_);
  warnings_ = std::move(o.warnings_);
  count_ = std::exchange(o.count_, 0);
  header_length_ = std::exchange(o.header_length_, 0);
  record_length_ = std::exchange(o.record_length_, 0);
  mapped_ = std::exchange(o.mapped_, false);
  size_ = std::exchange(o.size_, 0);
  capacity_ = std::exchange(o.capacity_, 0);
  copy_ = std::move(o.copy_);
  data_ = mapped_ ? std::exchange(o.data_, nullptr) : copy_.data();
  o.data_ = nullptr;
  changed_ = std::exchange(o.changed_, false);
  return *this;
}

Status DbfTable::remap(uint64_t file_size, uint64_t capacity) {
  if (mapped_ && data_) munmap(data_, capacity_);
  data_ = nullptr;
  mapped_ = false;
  size_ = static_cast<size_t>(file_size);
  capacity_ = static_cast<size_t>(std::max(capacity, file_size));
  // Pages of the mapping beyond the end of the file are never touched: they
  // come into use as appends extend the file.
  void* m = mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_SHARED, file_.fd(), 0);
  if (m != MAP_FAILED) {
    mapped_ = true;
    data_ = static_cast<char*>(m);
    copy_.clear();
    copy_.shrink_to_fit();
    return {};
  }
  // No mapping on this file system: a private copy, written through.
  capacity_ = 0;
  copy_.assign(size_, '\0');
  size_t done = 0;
  while (done < size_) {
    ssize_t got = pread(file_.fd(), copy_.data() + done, size_ - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return make_os_error(ErrorKind::Read, operation_, file_.path(), "read", got < 0 ? errno : EIO);
    done += static_cast<size_t>(got);
  }
  data_ = copy_.data();
  return {};
}

Result<DbfTable> DbfTable::open(const std::string& path, const std::string& operation) {
  auto f = platform::ExclusiveFile::open(path, platform::ExclusiveFile::Mode::ReadWrite, operation);
  if (!f) return f.error();
  DbfTable t;
  t.file_ = std::move(*f);
  t.operation_ = operation;
  struct stat st {};
  if (fstat(t.file_.fd(), &st) != 0) return make_os_error(ErrorKind::Read, operation, path, "stat", errno);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size < dbf::kHeaderSize) {
    return dbf::decode_layout({}, size, path, operation).error();
  }
  if (Status s = t.remap(size, size); !s) return s.error();
  auto layout = dbf::decode_layout(std::string_view(t.data_, t.size_), size, path, operation);
  if (!layout) return layout.error();
  t.fields_ = std::move(layout->fields);
  t.warnings_ = std::move(layout->warnings);
  t.count_ = layout->record_count;
  t.header_length_ = layout->header_length;
  t.record_length_ = layout->record_length;
  return t;
}

Result<DbfTable> DbfTable::create(const std::string& path, std::vector<DbfField> fields, const std::tm& today,
                                  const std::string& operation) {
  if (Status s = dbf::check_fields(fields, path); !s) return s.error();
  auto f = platform::ExclusiveFile::open(path, platform::ExclusiveFile::Mode::CreateTruncate, operation);
  if (!f) return f.error();
  DbfTable t;
  t.file_ = std::move(*f);
  t.operation_ = operation;
  std::string image = dbf::encode_header(fields, 0, today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
  image += dbf::kEndOfFile;
  if (Status s = t.write_at(0, image.data(), image.size(), "write"); !s) return s.error();
  t.header_length_ = static_cast<uint32_t>(image.size() - 1);
  t.record_length_ = 1;
  for (const auto& fd : fields) t.record_length_ += static_cast<uint32_t>(fd.width);
  t.fields_ = std::move(fields);
  if (Status s = t.remap(image.size(), image.size()); !s) return s.error();
  return t;
}

int DbfTable::field_index(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (same_name(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

Result<Value> DbfTable::get(uint32_t recno, int field) const {
  if (recno < 1 || recno > count_) return no_record("FIELDGET", file_.path(), recno, count_);
  auto v = dbf::decode_value(fields_[static_cast<size_t>(field)], field_bytes(recno, field));
  if (!v) {
    Error e = v.error();
    e.file = file_.path();
    e.detail += " (record " + std::to_string(recno) + ")";
    e.can_retry = false;
    e.can_default = true;
    return e;
  }
  return v;
}

Status DbfTable::write_at(uint64_t offset, const char* bytes, size_t size, const char* what) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = pwrite(file_.fd(), bytes + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      Error e = make_os_error(ErrorKind::Write, operation_, file_.path(), what, put < 0 ? errno : EIO);
      return e;
    }
    done += static_cast<size_t>(put);
  }
  return {};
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
  const size_t at = header_length_ + static_cast<size_t>(recno - 1) * record_length_ + static_cast<size_t>(f.offset);
  if (!mapped_) {
    if (Status s = write_at(at, bytes->data(), bytes->size(), "write"); !s) return s;
  }
  std::memcpy(data_ + at, bytes->data(), bytes->size());
  changed_ = true;
  return {};
}

Status DbfTable::set_deleted(uint32_t recno, bool deleted) {
  if (recno < 1 || recno > count_) return no_record("DELETE", file_.path(), recno, count_);
  const size_t at = header_length_ + static_cast<size_t>(recno - 1) * record_length_;
  const char flag = deleted ? dbf::kDeleted : dbf::kLive;
  if (!mapped_) {
    if (Status s = write_at(at, &flag, 1, "write"); !s) return s;
  }
  data_[at] = flag;
  changed_ = true;
  return {};
}

Result<uint32_t> DbfTable::append_records(std::string rows, uint32_t count) {
  rows += dbf::kEndOfFile;
  const uint64_t at = header_length_ + static_cast<uint64_t>(count_) * record_length_;
  // Records, then the end mark, then the count: an interruption leaves at
  // worst records beyond the count, never a count beyond the data.
  if (Status s = write_at(at, rows.data(), rows.size(), "append"); !s) return s.error();
  const uint32_t first = count_ + 1;
  const uint32_t n = count_ + count;
  char le[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                static_cast<char>((n >> 24) & 0xFF)};
  if (Status s = write_at(4, le, 4, "append"); !s) return s.error();
  count_ = n;
  changed_ = true;
  const uint64_t end = at + rows.size();
  if (size_ > end) {  // bytes beyond the old count, tolerated at open, go now
    if (ftruncate(file_.fd(), static_cast<off_t>(end)) != 0)
      return make_os_error(ErrorKind::Write, operation_, file_.path(), "truncate", errno);
  }
  if (!mapped_) {
    copy_.resize(static_cast<size_t>(end));  // grows geometrically
    std::memcpy(copy_.data() + at, rows.data(), rows.size());
    data_ = copy_.data();
    size_ = static_cast<size_t>(end);
    return first;
  }
  if (end <= capacity_) {
    size_ = static_cast<size_t>(end);
    return first;
  }
  // The mapping grows by doubling, so that appending one record at a time
  // remaps the file only a logarithmic number of times.
  if (Status s = remap(end, std::max<uint64_t>(2 * static_cast<uint64_t>(capacity_), kMinCapacity)); !s)
    return s.error();
  return first;
}

Result<uint32_t> DbfTable::append_blank(uint32_t count) {
  const std::string blank = dbf::blank_record(fields_, record_length_);
  std::string rows;
  rows.reserve(static_cast<size_t>(count) * record_length_ + 1);
  for (uint32_t i = 0; i < count; ++i) rows += blank;
  return append_records(std::move(rows), count);
}

Result<uint32_t> DbfTable::append(const std::vector<Value>& values) {
  if (values.size() > fields_.size()) {
    Error e;
    e.kind = ErrorKind::Argument;
    e.operation = "APPEND";
    e.file = file_.path();
    e.detail = "more values than fields";
    e.can_retry = false;
    return e;
  }
  std::vector<std::string> encoded;
  for (size_t i = 0; i < values.size(); ++i) {
    if (is_nil(values[i])) {
      encoded.emplace_back(static_cast<size_t>(fields_[i].width), ' ');
      continue;
    }
    auto b = dbf::encode_value(fields_[i], values[i]);
    if (!b) {
      Error e = b.error();
      e.file = file_.path();
      e.operation = "APPEND";
      return e;
    }
    encoded.push_back(std::move(*b));
  }
  // The record is built whole and appended with its values in one write.
  std::string rec = dbf::blank_record(fields_, record_length_);
  for (size_t i = 0; i < encoded.size(); ++i)
    std::memcpy(&rec[static_cast<size_t>(fields_[i].offset)], encoded[i].data(), encoded[i].size());
  return append_records(std::move(rec), 1);
}

Status DbfTable::flush() {
  if (!file_.is_open()) return {};
  if (mapped_ && data_ && msync(data_, size_, MS_SYNC) != 0)
    return make_os_error(ErrorKind::Write, operation_, file_.path(), "msync", errno);
  if (fsync(file_.fd()) != 0) return make_os_error(ErrorKind::Write, operation_, file_.path(), "fsync", errno);
  return {};
}

void DbfTable::release() {
  if (mapped_ && data_) munmap(data_, capacity_);
  data_ = nullptr;
  mapped_ = false;
  size_ = 0;
  capacity_ = 0;
  copy_.clear();
  copy_.shrink_to_fit();
  file_.close();
  changed_ = false;
}

Status DbfTable::commit(const std::tm& today) {
  if (!file_.is_open()) return {};
  Status result;
  if (changed_) {
    const uint32_t n = count_;
    const char stamp[7] = {static_cast<char>(std::clamp(today.tm_year, 0, 255)),
                           static_cast<char>(today.tm_mon + 1),
                           static_cast<char>(today.tm_mday),
                           static_cast<char>(n & 0xFF),
                           static_cast<char>((n >> 8) & 0xFF),
                           static_cast<char>((n >> 16) & 0xFF),
                           static_cast<char>((n >> 24) & 0xFF)};
    result = write_at(1, stamp, sizeof stamp, "header");
  }
  if (Status s = flush(); !s && result.ok()) result = s;
  return result;
}

Status DbfTable::close(const std::tm& today) {
  if (!file_.is_open()) return {};
  Status result = commit(today);
  release();
  return result;
}

Status DbfTable::close() {
  return close(local_today());
}

}  // namespace lb::table
