#include "runtime/platform/file_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

namespace lb::platform {
namespace {

struct PendingFault {
  int err = 0;
  int count = 0;
  int skip = 0;
};
PendingFault g_faults[3];

// The injected error for the next call of this kind, or 0.
int injected(FileFault fault) {
  PendingFault& f = g_faults[static_cast<int>(fault)];
  if (f.count <= 0) return 0;
  if (f.skip > 0) {
    --f.skip;
    return 0;
  }
  --f.count;
  return f.err;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a new file beside `path` under a name nobody uses; fills `temp`.
int create_temp(const std::string& path, std::string& temp) {
  if (int err = injected(FileFault::Create)) {
    errno = err;
    return -1;
  }
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%ld-%08x.tmp", static_cast<long>(::getpid()), rd());
    temp = path + suffix;
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Fills, syncs and renames the temporary file `temp` (open on `fd`) over
// `path`. Removes the temporary file on failure; leaves `fd` open.
Status finish_replacement(int fd, const std::string& temp, const std::string& path, const FileWriter& write,
                          const std::string& operation) {
  auto fail = [&](ErrorKind kind, const char* what, int err) {
    ::unlink(temp.c_str());
    return make_os_error(kind, operation, path, what, err);
  };
  if (Status s = write(fd); !s) {
    ::unlink(temp.c_str());
    Error e = s.error();
    if (e.operation.empty()) e.operation = operation;
    if (e.file.empty()) e.file = path;
    return e;
  }
  if (int err = sync_file(fd)) return fail(ErrorKind::Write, "fsync", err);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(ErrorKind::Create, "rename", errno);
  sync_folder_of(path);
  return {};
}

}  // namespace

int write_whole(int fd, std::string_view bytes) {
  if (int err = injected(FileFault::Write)) return err;
  while (!bytes.empty()) {
    const ssize_t w = ::write(fd, bytes.data(), std::min<size_t>(bytes.size(), size_t{1} << 30));
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(w));
  }
  return 0;
}

int write_whole_at(int fd, std::string_view bytes, uint64_t offset) {
  if (int err = injected(FileFault::Write)) return err;
  while (!bytes.empty()) {
    const ssize_t w =
        ::pwrite(fd, bytes.data(), std::min<size_t>(bytes.size(), size_t{1} << 30), static_cast<off_t>(offset));
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<size_t>(w));
    offset += static_cast<uint64_t>(w);
  }
  return 0;
}

int sync_file(int fd) {
  if (int err = injected(FileFault::Sync)) return err;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void sync_folder_of(const std::string& path) {
  const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  (void)::fsync(dir);
  ::close(dir);
}

Status replace_file(const std::string& path, const FileWriter& write, const std::string& operation) {
  std::string temp;
  const int fd = create_temp(path, temp);
  if (fd < 0) return make_os_error(ErrorKind::Create, operation, path, "create", errno);
  Status s = finish_replacement(fd, temp, path, write, operation);
  if (::close(fd) != 0 && s.ok()) return make_os_error(ErrorKind::Write, operation, path, "close", errno);
  return s;
}

Result<ExclusiveFile> replace_held_file(const std::string& path, const FileWriter& write,
                                        const std::string& operation) {
  // Held until the new file has the name: nobody else can replace it
  // meanwhile. A name that holds no file that could be opened (none, a
  // folder) is left to the rename to report.
  ExclusiveFile old;
  if (auto held = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadOnly, operation)) {
    old = std::move(*held);
  } else if (held.error().kind == ErrorKind::InUse || held.error().kind == ErrorKind::Lock) {
    return held.error();
  }
  std::string temp;
  const int fd = create_temp(path, temp);
  if (fd < 0) return make_os_error(ErrorKind::Create, operation, path, "create", errno);
  auto fresh = ExclusiveFile::adopt(fd, path, ExclusiveFile::Mode::ReadWrite, operation);
  if (!fresh) {
    ::unlink(temp.c_str());
    return fresh.error();
  }
  if (Status s = finish_replacement(fresh->fd(), temp, path, write, operation); !s) return s.error();
  return fresh;
}

void inject_file_fault(FileFault fault, int err, int count, int skip) {
  g_faults[static_cast<int>(fault)] = PendingFault{err, count, skip};
}

void clear_file_faults() {
  for (auto& f : g_faults) f = PendingFault{};
}

}  // namespace lb::platform
