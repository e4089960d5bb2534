/*
 * Builds NTX index files from packed keys or table records, loads existing ones, and searches and
 * extends their entries in memory. A build sorts the keys into positions, turns those into record
 * numbers and passes them to the encoder, whose pages go into a file that then takes the target
 * name. Record numbers are held in key order, while the key bytes lie in one of three places: the
 * table's records, a buffer in record order, or a buffer in entry order. The table pointer, the
 * buffer and its layout flag must therefore change together. Added entries reach the file only on
 * a save.
 */
#include "runtime/table/ntx_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/platform/file_writes.h"
#include "runtime/platform/parallel_scan.h"
#include "runtime/table/dbf_table.h"
#include "runtime/table/ntx_codec.h"
#include "runtime/table/ntx_key_sort.h"

namespace lb::table {
namespace {

// Below this many entries per part an index is laid out on one thread.
constexpr size_t kEntriesPerPart = size_t{1} << 17;

// Runs before the sort, which casts the key size to an unsigned type and reads through the
// pointer. A null pointer passes when count is 0, so an index without entries can still be built.
Status check_arguments(const std::string& path, int key_size, const char* keys, uint32_t count,
                       const std::string& operation) {
  auto argument = [&](std::string detail) {
    return make_error(ErrorKind::Argument, operation, path, std::move(detail), Allowed::QuitOnly);
  };
  if (key_size < 1 || key_size > ntx::kMaxKeySize) return argument("key size must be 1 to 256 bytes");
  if (count > 0 && keys == nullptr) return argument("no keys given");
  return {};
}

// Encodes `entries` into a new file that replaces `path` whole (see
// platform::replace_held_file) and comes back held. A large index is laid
// out in parts on several threads, each writing its pages in place.
Result<platform::ExclusiveFile> write_file(const std::string& path, std::string_view expression, int key_size,
                                           const ntx::NtxEntries& entries, const std::string& operation) {
  return platform::replace_held_file(
      path,
      [&](int fd) -> Status {
        // Holds the errno of the first failed write: the exchange below succeeds only while the
        // value is 0, so a later failure on another thread does not replace it.
        std::atomic<int> write_error{0};
        // The disk starts on each few megabytes as soon as they are written,
        // while the rest is encoded, so that the final sync has little left.
        constexpr uint64_t kWritebackEvery = uint64_t{4} << 20;
        std::atomic<uint64_t> unhinted{0};
        const unsigned parts = platform::parts_for(entries.count, kEntriesPerPart, ntx::kBuildThreads);
        Status encoded =
            ntx::encode_ntx_at(expression, key_size, 0, entries, parts, [&](uint64_t at, std::string_view pages) {
              if (int err = platform::write_whole_at(fd, pages, at)) {
                int none = 0;
                write_error.compare_exchange_strong(none, err);
                return false;
              }
              // fetch_add returns the total before this call, so the size is added once more.
              // Threads may pass the threshold together, or a reset may drop another's bytes; that
              // only shifts when the next hint is given.
              if (unhinted.fetch_add(pages.size()) + pages.size() >= kWritebackEvery) {
                unhinted = 0;
                ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint: errors come later
              }
              return true;
            });
        // Tested before the encoder's own status, which can say only that the writer stopped,
        // while this value has the errno.
        if (write_error) return make_os_error(ErrorKind::Write, operation, path, "write", write_error);
        return encoded;
      },
      operation);
}

// Opens `path` exclusively, read-write, or read-only when the file may not
// be written: the index is only read.
Result<platform::ExclusiveFile> open_exclusive(const std::string& path, const std::string& operation) {
  using platform::ExclusiveFile;
  auto file = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWrite, operation);
  // Only a refusal of write access is tried again read-only; any other error is returned from the
  // first attempt.
  if (!file && file.error().kind == ErrorKind::Open &&
      (file.error().os_error == EACCES || file.error().os_error == EROFS))
    file = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadOnly, operation);
  return file;
}

}  // namespace

Status NtxIndex::write(const std::string& path, std::string_view expression, int key_size, const char* keys,
                       uint32_t count, const std::string& operation) {
  if (Status s = check_arguments(path, key_size, keys, count, operation); !s) return s;
  // Positions in key order become record numbers in key order.
  std::vector<uint32_t> recnos = ntx::sort_keys(keys, key_size, count);
  // Example with one-byte keys B, A, C: the sorted positions 1, 0, 2 become record numbers 2, 1,
  // 3, and the encoder finds the first key, A, at keys + (2 - 1) * 1.
  for (auto& r : recnos) ++r;
  auto file = write_file(path, expression, key_size,
                         ntx::NtxEntries{keys, recnos.data(), count, ntx::KeyPlace::kByRecordNumber}, operation);
  if (!file) return file.error();
  return {};
}

Result<NtxIndex> NtxIndex::create(const std::string& path, std::string_view expression, int key_size,
                                  std::vector<char> keys, const std::string& operation) {
  // Stands in for a key size of 0 or less so that the division below is defined; check_arguments
  // then refuses the real value.
  const size_t k = key_size > 0 ? static_cast<size_t>(key_size) : 1;
  // Ten bytes with a key size of 4 leave a remainder of 2 and are refused. The quotient must also
  // fit the 32-bit count it is cast to.
  if (keys.size() % k != 0 || keys.size() / k > 0xFFFFFFFFu) {
    Error e;
    e.kind = ErrorKind::Argument;
    e.operation = operation;
    e.file = path;
    e.detail = "the keys are not a whole number of keys";
    e.allow(Allowed::QuitOnly);
    return e;
  }
  const auto count = static_cast<uint32_t>(keys.size() / k);
  if (Status s = check_arguments(path, key_size, keys.data(), count, operation); !s) return s.error();
  NtxIndex index;
  // The keys stay where they are, in record order; the entries refer to them.
  index.recnos_ = ntx::sort_keys(keys.data(), key_size, count);
  for (auto& r : index.recnos_) ++r;
  auto file =
      write_file(path, expression, key_size,
                 ntx::NtxEntries{keys.data(), index.recnos_.data(), count, ntx::KeyPlace::kByRecordNumber}, operation);
  if (!file) return file.error();
  index.file_ = std::move(*file);
  index.expression_ = std::string(expression);
  index.key_size_ = key_size;
  // Moved only now, because the entries given to write_file point into this buffer.
  index.keys_ = std::move(keys);
  index.keys_by_record_ = true;
  return index;
}

Result<NtxIndex> NtxIndex::create(const std::string& path, std::string_view expression, const DbfTable& table,
                                  std::vector<ntx::KeyPart> parts, const std::string& operation) {
  NtxIndex index;
  index.table_ = &table;
  index.parts_ = std::move(parts);
  // Needs table_ and parts_ set above, but not key_size_, which is still 0 here and is derived
  // from the parts' widths.
  const ntx::KeyColumns keys = index.record_keys();
  const auto key_size = static_cast<int>(keys.key_size());
  const uint32_t count = table.record_count();
  if (Status s = check_arguments(path, key_size, keys.base, count, operation); !s) return s.error();
  index.recnos_ = ntx::sort_keys(keys, count);
  for (auto& r : index.recnos_) ++r;
  auto file =
      write_file(path, expression, key_size,
                 ntx::NtxEntries{nullptr, index.recnos_.data(), count, ntx::KeyPlace::kInColumns, &keys}, operation);
  if (!file) return file.error();
  index.file_ = std::move(*file);
  index.expression_ = std::string(expression);
  index.key_size_ = key_size;
  return index;
}

// Builds the view afresh on each call, so the base pointer is asked of the table every time and
// not kept. Without a table, item i is record i + 1 only while keys_by_record_ holds.
ntx::KeyColumns NtxIndex::record_keys() const {
  if (table_) return ntx::KeyColumns{table_->record(1).data(), table_->record_length(), parts_};
  return ntx::KeyColumns::packed(keys_.data(), static_cast<size_t>(key_size_));
}

std::string NtxIndex::key(size_t pos) const {
  std::string out(static_cast<size_t>(key_size_), '\0');
  if (table_)
    record_keys().copy(recnos_[pos] - 1, out.data());
  else
    std::memcpy(out.data(), keys_.data() + (keys_by_record_ ? recnos_[pos] - 1 : pos) * out.size(), out.size());
  return out;
}

// The sign is that of the entry's key against `bytes`. Both binary searches rely on it, so it must
// pick the same key location as key() does.
int NtxIndex::compare_key(size_t pos, const char* bytes, size_t len) const {
  if (table_) return record_keys().compare(recnos_[pos] - 1, bytes, len);
  const size_t at = keys_by_record_ ? recnos_[pos] - 1 : pos;
  return std::memcmp(keys_.data() + at * static_cast<size_t>(key_size_), bytes, len);
}

// Tests half-open ranges for overlap: a part at offset 10 of width 5 is hit by offset 14, width 1,
// but not by offset 15. Once the keys are owned the answer is false.
bool NtxIndex::reads_record_bytes(uint32_t offset, uint32_t width) const {
  if (!table_) return false;
  return std::any_of(parts_.begin(), parts_.end(),
                     [&](const ntx::KeyPart& p) { return offset < p.offset + p.width && p.offset < offset + width; });
}

void NtxIndex::own_keys() {
  if (!table_) return;
  const ntx::KeyColumns keys = record_keys();
  const auto k = static_cast<size_t>(key_size_);
  const uint32_t n = table_->record_count();
  std::vector<char> own(static_cast<size_t>(n) * k);
  // Record i + 1 goes to slot i, so recnos_ stays valid as it is and only the source of the keys
  // changes.
  for (uint32_t i = 0; i < n; ++i) keys.copy(i, own.data() + i * k);
  keys_ = std::move(own);
  keys_by_record_ = true;
  table_ = nullptr;
  parts_.clear();
}

Result<NtxIndex> NtxIndex::open(const std::string& path, const std::string& operation) {
  auto file = open_exclusive(path, operation);
  if (!file) return file.error();

  const int fd = file->fd();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return make_os_error(ErrorKind::Read, operation, path, "stat", errno);
  auto corrupt = [&](std::string detail) {
    return make_error(ErrorKind::Corrupt, operation, path, std::move(detail), Allowed::QuitOnly);
  };
  // Page offsets are 32-bit: no index is larger than that.
  if (static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFFull)
    return corrupt("file of " + std::to_string(st.st_size) + " bytes is larger than any index");
  std::string image(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  // pread may return fewer bytes than asked, so reading goes on from `got` until the image is full
  // or the file ends.
  while (got < image.size()) {
    const ssize_t r = ::pread(fd, image.data() + got, image.size() - got, static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return make_os_error(ErrorKind::Read, operation, path, "read", errno);
    }
    if (r == 0) break;  // shrunk under us: the decoder reports the short size
    got += static_cast<size_t>(r);
  }
  image.resize(got);

  // No record count is passed, so record numbers above the table's last record are not detected
  // here.
  auto contents = ntx::decode_ntx(image);
  if (!contents) {
    Error e = contents.error();
    e.operation = operation;
    e.file = path;
    return e;
  }
  NtxIndex index;
  index.file_ = std::move(*file);
  index.expression_ = std::move(contents->expression);
  index.key_size_ = contents->key_size;
  // Decoded keys are in entry order, which is what the default false of keys_by_record_ means.
  index.keys_ = std::move(contents->keys);
  index.recnos_ = std::move(contents->recnos);
  return index;
}

void NtxIndex::add(uint32_t recno, std::string_view key) {
  const auto ks = static_cast<size_t>(key_size_);
  // After every key <= the new one: record numbers stay ascending among equal keys.
  size_t lo = 0, hi = size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    // Going right on equality ends after the last equal key: with keys A, A, C a new A gets
    // position 2.
    if (compare_key(mid, key.data(), ks) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (table_) {
    // The new record's key is in the table already.
  } else if (keys_by_record_ && keys_.size() / ks + 1 == recno) {
    // Record order survives only if the new key lands in its own slot: with 4-byte keys and 12
    // bytes held, record 4 belongs at byte 12. Any other number would leave the slots out of step,
    // so the next branch handles it.
    keys_.insert(keys_.end(), key.begin(), key.begin() + static_cast<std::ptrdiff_t>(ks));
  } else {
    if (keys_by_record_) {  // lay the keys out in entry order first
      std::vector<char> ordered(size() * ks);
      // key() must still see the old flag and buffer here, and size() must not yet count the new
      // entry.
      for (size_t p = 0; p < size(); ++p) std::memcpy(ordered.data() + p * ks, this->key(p).data(), ks);
      keys_ = std::move(ordered);
      keys_by_record_ = false;
    }
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(lo * ks), key.begin(),
                 key.begin() + static_cast<std::ptrdiff_t>(ks));
  }
  // Comes after the key buffer is updated, since the relayout above reads the old recnos_ and
  // size().
  recnos_.insert(recnos_.begin() + static_cast<std::ptrdiff_t>(lo), recno);
  unsaved_ = true;
}

Status NtxIndex::save(const std::string& operation) {
  if (!unsaved_) return {};
  const int fd = file_.fd();
  // Emptied first because a new image shorter than the old one would otherwise leave old pages at
  // the end.
  if (::ftruncate(fd, 0) != 0) return make_os_error(ErrorKind::Write, operation, path(), "truncate", errno);
  uint64_t at = 0;
  int write_error = 0;
  const ntx::KeyColumns columns = record_keys();
  // This form delivers pages from the start of the file in order, so a running offset is enough
  // and needs no atomics, unlike in write_file.
  Status encoded = ntx::encode_ntx(
      expression_, key_size_, 0,
      table_ ? ntx::NtxEntries{nullptr, recnos_.data(), size(), ntx::KeyPlace::kInColumns, &columns}
             : ntx::NtxEntries{keys_.data(), recnos_.data(), size(),
                               keys_by_record_ ? ntx::KeyPlace::kByRecordNumber : ntx::KeyPlace::kInEntryOrder},
      [&](std::string_view pages) {
        write_error = platform::write_whole_at(fd, pages, at);
        at += pages.size();
        return write_error == 0;
      });
  if (write_error) return make_os_error(ErrorKind::Write, operation, path(), "write", write_error);
  if (!encoded) return encoded;
  if (int err = platform::sync_file(fd)) return make_os_error(ErrorKind::Write, operation, path(), "sync", err);
  // Cleared only after the sync succeeds, so after a failure the index still counts as unsaved and
  // a later call writes it again.
  unsaved_ = false;
  return {};
}

size_t NtxIndex::lower_bound(std::string_view prefix) const {
  const size_t len = std::min(prefix.size(), static_cast<size_t>(key_size_));
  // An empty prefix matches at the first position, also in an empty index, where 0 equals size().
  if (len == 0) return 0;
  size_t lo = 0, hi = size();
  // Entries before lo are below the prefix and those from hi on are not. With keys AB, AC, BA and
  // prefix B, mid 1 sets lo to 2, then mid 2 sets hi to 2, and 2 is returned.
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (compare_key(mid, prefix.data(), len) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace lb::table
