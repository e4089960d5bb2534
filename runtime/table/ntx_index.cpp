#include "runtime/table/ntx_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "runtime/table/ntx_codec.h"
#include "runtime/table/ntx_key_sort.h"

namespace lb::table {
namespace {

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes all of `bytes` at the file's current position.
int write_all(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, bytes, std::min<size_t>(size, 1u << 30));
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return ENOSPC;
    bytes += w;
    size -= static_cast<size_t>(w);
  }
  return 0;
}

// Creates a new file next to `path` under a name nobody uses; fills `temp`.
int create_temp(const std::string& path, std::string& temp) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%ld-%08x.tmp", static_cast<long>(::getpid()), rd());
    temp = path + suffix;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

Status check_arguments(const std::string& path, int key_size, const char* keys, uint32_t count,
                       const std::string& operation) {
  auto argument = [&](std::string detail) {
    return make_error(ErrorKind::Argument, operation, path, std::move(detail), false, false);
  };
  if (key_size < 1 || key_size > ntx::kMaxKeySize) return argument("key size must be 1 to 256 bytes");
  if (count > 0 && keys == nullptr) return argument("no keys given");
  return {};
}

// Encodes `entries` into a temporary file next to `path`, flushes it to the
// disk, renames it over `path` and flushes the folder. On failure the
// temporary file is removed and `path` is left as it was.
Status write_file(const std::string& path, std::string_view expression, int key_size, const ntx::NtxEntries& entries,
                  const std::string& operation) {
  std::string temp;
  const int fd = create_temp(path, temp);
  if (fd < 0) return make_os_error(ErrorKind::Create, operation, path, "create", errno);
  auto fail = [&](ErrorKind kind, const char* what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return make_os_error(kind, operation, path, what, err);
  };
  int write_error = 0;
  // The disk starts on each few megabytes as soon as they are written, while
  // the rest is encoded, so that the fsync below has little left to wait for.
  constexpr off_t kWritebackEvery = off_t{4} << 20;
  off_t written = 0, started = 0;
  Status encoded = ntx::encode_ntx(expression, key_size, 0, entries, [&](std::string_view pages) {
    write_error = write_all(fd, pages.data(), pages.size());
    written += static_cast<off_t>(pages.size());
    if (write_error == 0 && written - started >= kWritebackEvery) {
      ::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);  // a hint: errors come from fsync
      started = written;
    }
    return write_error == 0;
  });
  if (write_error) return fail(ErrorKind::Write, "write", write_error);
  if (!encoded.ok()) {
    ::close(fd);
    ::unlink(temp.c_str());
    Error e = encoded.error();
    e.operation = operation;
    e.file = path;
    return e;
  }
  if (::fsync(fd) != 0) return fail(ErrorKind::Write, "fsync", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return make_os_error(ErrorKind::Write, operation, path, "close", err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return make_os_error(ErrorKind::Create, operation, path, "rename", err);
  }
  // Make the new name durable too; the file itself is already on disk.
  const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// Opens `path` exclusively, read-write, or read-only when the file may not
// be written: the index is only read.
Result<platform::ExclusiveFile> open_exclusive(const std::string& path, const std::string& operation) {
  using platform::ExclusiveFile;
  auto file = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadWrite, operation);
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
  for (auto& r : recnos) ++r;
  return write_file(path, expression, key_size,
                    ntx::NtxEntries{keys, recnos.data(), count, ntx::KeyPlace::kByRecordNumber}, operation);
}

Result<NtxIndex> NtxIndex::create(const std::string& path, std::string_view expression, int key_size,
                                  std::vector<char> keys, const std::string& operation) {
  const size_t k = key_size > 0 ? static_cast<size_t>(key_size) : 1;
  if (keys.size() % k != 0 || keys.size() / k > 0xFFFFFFFFu) {
    Error e;
    e.kind = ErrorKind::Argument;
    e.operation = operation;
    e.file = path;
    e.detail = "the keys are not a whole number of keys";
    e.can_retry = false;
    return e;
  }
  const auto count = static_cast<uint32_t>(keys.size() / k);
  if (Status s = check_arguments(path, key_size, keys.data(), count, operation); !s) return s.error();
  NtxIndex index;
  // The keys stay where they are, in record order; the entries refer to them.
  index.recnos_ = ntx::sort_keys(keys.data(), key_size, count);
  for (auto& r : index.recnos_) ++r;
  if (Status s = write_file(path, expression, key_size,
                            ntx::NtxEntries{keys.data(), index.recnos_.data(), count, ntx::KeyPlace::kByRecordNumber},
                            operation);
      !s)
    return s.error();
  auto file = open_exclusive(path, operation);
  if (!file) return file.error();
  index.file_ = std::move(*file);
  index.expression_ = std::string(expression);
  index.key_size_ = key_size;
  index.keys_ = std::move(keys);
  index.keys_by_record_ = true;
  return index;
}

Result<NtxIndex> NtxIndex::open(const std::string& path, const std::string& operation) {
  auto file = open_exclusive(path, operation);
  if (!file) return file.error();

  const int fd = file->fd();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return make_os_error(ErrorKind::Read, operation, path, "stat", errno);
  auto corrupt = [&](std::string detail) {
    return make_error(ErrorKind::Corrupt, operation, path, std::move(detail), false, false);
  };
  // Page offsets are 32-bit: no index is larger than that.
  if (static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFFull)
    return corrupt("file of " + std::to_string(st.st_size) + " bytes is larger than any index");
  std::string image(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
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
  index.keys_ = std::move(contents->keys);
  index.recnos_ = std::move(contents->recnos);
  return index;
}

size_t NtxIndex::lower_bound(std::string_view prefix) const {
  const size_t len = std::min(prefix.size(), static_cast<size_t>(key_size_));
  if (len == 0) return 0;
  size_t lo = 0, hi = size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (std::memcmp(key(mid).data(), prefix.data(), len) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace lb::table
