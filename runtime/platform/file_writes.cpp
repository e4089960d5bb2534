#include "runtime/platform/file_writes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/platform/files.h"
#include "runtime/platform/thread_start.h"

namespace lb::platform {
namespace {

struct PendingFault {
  int err = 0;
  int count = 0;
  int skip = 0;
  size_t written = 0;
  std::thread::id thread;  // the one thread it is for; none: any
  bool end_process = false;
};
PendingFault g_faults[4];
// Faults are set and taken under the lock (writes run on several threads);
// `g_armed` lets the calls that find none pass without it.
std::mutex g_fault_lock;
std::atomic<bool> g_armed{false};

// The injected error for the next call of this kind, or 0; `written`: how
// many bytes the failing write writes first.
int injected(FileFault fault, size_t* written = nullptr, bool* end_process = nullptr) {
  if (!g_armed.load(std::memory_order_acquire)) return 0;
  std::lock_guard lock(g_fault_lock);
  PendingFault& f = g_faults[static_cast<int>(fault)];
  if (f.count <= 0) return 0;
  if (f.thread != std::thread::id() && f.thread != std::this_thread::get_id()) return 0;
  if (f.skip > 0) {
    --f.skip;
    return 0;
  }
  --f.count;
  if (written) *written = f.written;
  if (end_process) *end_process = f.end_process;
  return f.err;
}

std::function<void(const std::string&)> g_trace;
std::string traced_path(const std::string& path);

// The base name of what `fd` is open on; a temporary name ends in ".tmp"
// after the name it is for.
std::string traced_name(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return "?";
  return traced_path(std::string(target, static_cast<size_t>(n)));
}

std::string short_temp(std::string name) {
  // "<name>.<pid>-<8 hex>.tmp" -> "<name>.tmp"
  if (name.size() > 14 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
    const size_t dash = name.size() - 13;
    const size_t dot = name.rfind('.', dash);
    if (name[dash] == '-' && dot != std::string::npos) name = name.substr(0, dot) + ".tmp";
  }
  return name;
}

std::string traced_path(const std::string& path) {
  std::string name = path;
  if (size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return short_temp(name);
}

void trace(const std::string& event) {
  if (g_trace) g_trace(event);
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The process id in `name` when it is the name of a temporary file of
// `base` ("<base>.<pid>-<8 hex digits>.tmp"), else 0.
long temp_owner(std::string_view name, std::string_view base) {
  if (name.size() <= base.size() + 1 || name.substr(0, base.size()) != base || name[base.size()] != '.') return 0;
  name.remove_prefix(base.size() + 1);
  long pid = 0;
  size_t i = 0;
  for (; i < name.size() && i < 10 && name[i] >= '0' && name[i] <= '9'; ++i) pid = pid * 10 + (name[i] - '0');
  if (i == 0 || name[0] == '0') return 0;
  name.remove_prefix(i);
  if (name.size() != 1 + 8 + 4 || name[0] != '-' || name.substr(9) != ".tmp") return 0;
  for (char c : name.substr(1, 8))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
  return pid;
}

// Removes one stale temporary file: a regular file (a link is left alone)
// that nobody holds locked, still under that name.
void remove_if_unheld(const std::string& temp) {
  const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(temp.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    ::unlink(temp.c_str());
  ::close(fd);
}

// Temporary files of `path` left by a process that was killed while it
// wrote one: removed when their process no longer runs. Every temporary
// file is locked by its writer, so one of a live writer that this process
// cannot see (another machine, another pid namespace) stays too.
void remove_stale_temps(const std::string& path) {
  const std::string folder = folder_of(path), base = base_name(path);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const long pid = temp_owner(e->d_name, base);
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // running, or not ours to ask
    stale.push_back(folder + "/" + e->d_name);
  }
  ::closedir(d);
  for (const std::string& temp : stale) remove_if_unheld(temp);
}

// Creates a new file beside `path` under a name nobody uses, locked (so that
// no other run takes it for a stale one); fills `temp`.
int create_temp(const std::string& path, std::string& temp) {
  if (int err = injected(FileFault::Create)) {
    errno = err;
    return -1;
  }
  remove_stale_temps(path);
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".%ld-%08x.tmp", static_cast<long>(::getpid()), rd());
    temp = path + suffix;
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) (void)::flock(fd, LOCK_EX | LOCK_NB);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The temporary file until it has taken its name: removed on every other
// way out, an exception of the writer included.
struct TempFile {
  std::string name;
  bool placed = false;
  ~TempFile() {
    if (!placed && !name.empty()) ::unlink(name.c_str());
  }
};

// Fills, syncs and renames the temporary file (open on `fd`) over `path`.
// Leaves `fd` open.
Status finish_replacement(int fd, TempFile& temp, const std::string& path, const FileWriter& write,
                          const std::string& operation) {
  if (Status s = write(fd); !s) {
    Error e = s.error();
    if (e.operation.empty()) e.operation = operation;
    if (e.file.empty()) e.file = path;
    return e;
  }
  if (int err = sync_file(fd)) return make_os_error(ErrorKind::Write, operation, path, "fsync", err);
  if (int err = injected(FileFault::Rename)) return make_os_error(ErrorKind::Create, operation, path, "rename", err);
  if (::rename(temp.name.c_str(), path.c_str()) != 0)
    return make_os_error(ErrorKind::Create, operation, path, "rename", errno);
  if (g_trace) trace("rename " + traced_path(temp.name) + " " + traced_path(path));
  temp.placed = true;
  sync_folder_of(path);
  return {};
}

}  // namespace

namespace {

int write_all(int fd, std::string_view bytes) {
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

int write_all_at(int fd, std::string_view bytes, uint64_t offset) {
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

}  // namespace

int write_whole(int fd, std::string_view bytes) {
  size_t part = 0;
  bool end = false;
  if (g_trace) trace("write " + traced_name(fd) + " " + std::to_string(::lseek(fd, 0, SEEK_CUR)) + " " +
                     std::to_string(bytes.size()));
  if (int err = injected(FileFault::Write, &part, &end)) {
    (void)write_all(fd, bytes.substr(0, std::min(part, bytes.size())));
    if (end) ::_exit(kCutExitStatus);
    return err;
  }
  return write_all(fd, bytes);
}

int write_whole_at(int fd, std::string_view bytes, uint64_t offset) {
  size_t part = 0;
  bool end = false;
  if (g_trace) trace("write " + traced_name(fd) + " " + std::to_string(offset) + " " + std::to_string(bytes.size()));
  if (int err = injected(FileFault::Write, &part, &end)) {
    (void)write_all_at(fd, bytes.substr(0, std::min(part, bytes.size())), offset);
    if (end) ::_exit(kCutExitStatus);
    return err;
  }
  return write_all_at(fd, bytes, offset);
}

int sync_file(int fd) {
  if (g_trace) trace("sync " + traced_name(fd));
  if (int err = injected(FileFault::Sync)) return err;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void sync_folder_of(const std::string& path) {
  if (g_trace) trace("sync-folder " + folder_of(path));
  const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  (void)::fsync(dir);
  ::close(dir);
}

Status replace_file(const std::string& path, const FileWriter& write, const std::string& operation) {
  TempFile temp;
  const int fd = create_temp(path, temp.name);
  if (fd < 0) {
    temp.name.clear();
    return make_os_error(ErrorKind::Create, operation, path, "create", errno);
  }
  Status s;
  try {
    s = finish_replacement(fd, temp, path, write, operation);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0 && s.ok()) return make_os_error(ErrorKind::Write, operation, path, "close", errno);
  return s;
}

Result<ExclusiveFile> replace_held_file(const std::string& path, const FileWriter& write,
                                        const std::string& operation) {
  // Held until the new file has the name: nobody else can replace it
  // meanwhile. A name that holds no file that could be opened (none, a
  // folder, a FIFO) is left to the rename to replace or report.
  ExclusiveFile old;
  if (auto held = ExclusiveFile::open(path, ExclusiveFile::Mode::ReadOnly, operation)) {
    old = std::move(*held);
  } else if (held.error().kind == ErrorKind::InUse || held.error().kind == ErrorKind::Lock) {
    return held.error();
  }
  TempFile temp;
  const int fd = create_temp(path, temp.name);
  if (fd < 0) {
    temp.name.clear();
    return make_os_error(ErrorKind::Create, operation, path, "create", errno);
  }
  auto fresh = ExclusiveFile::adopt(fd, path, ExclusiveFile::Mode::ReadWrite, operation);
  if (!fresh) return fresh.error();
  if (Status s = finish_replacement(fresh->fd(), temp, path, write, operation); !s) return s.error();
  return fresh;
}

void inject_file_fault(FileFault fault, int err, int count, int skip, size_t written, FaultThread thread) {
  std::lock_guard lock(g_fault_lock);
  g_faults[static_cast<int>(fault)] = PendingFault{
      err, count, skip, written, thread == FaultThread::This ? std::this_thread::get_id() : std::thread::id()};
  g_armed = true;
}

void inject_cut_and_end(int skip, size_t written) {
  std::lock_guard lock(g_fault_lock);
  g_faults[static_cast<int>(FileFault::Write)] = PendingFault{EIO, 1, skip, written, std::thread::id(), true};
  g_armed = true;
}

void set_file_trace(std::function<void(const std::string& event)> trace) {
  g_trace = std::move(trace);
}

int remove_file_durably(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return errno;
  if (g_trace) trace("remove " + traced_path(path));
  sync_folder_of(path);
  return 0;
}

int hand_over_file(const std::string& from, const std::string& to) {
  const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return EINVAL;
  }
  const int synced = sync_file(fd);
  ::close(fd);
  if (synced != 0) return synced;

  const std::string folder = folder_of(to);
  const std::string& target = to;
  // The entries that answer to the name in any letter case; a folder among
  // them keeps the name taken, as a folder under the name itself would.
  std::vector<std::string> others;
  if (DIR* d = ::opendir(folder.c_str())) {
    const std::string wanted = base_name(to);
    while (const dirent* e = ::readdir(d))
      if (::strcasecmp(e->d_name, wanted.c_str()) == 0) others.push_back(folder + "/" + e->d_name);
    ::closedir(d);
  }
  for (const std::string& other : others)
    if (::lstat(other.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  // The file replaced, held open, outlives its name; its last close, which
  // frees its blocks, is left to a thread of its own.
  int old = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (old >= 0 && !(::fstat(old, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size >= (1 << 20))) {
    ::close(old);
    old = -1;
  }
  if (::rename(from.c_str(), target.c_str()) != 0) {
    const int err = errno;
    if (old >= 0) ::close(old);
    return err;
  }
  if (g_trace) trace("rename " + traced_path(from) + " " + traced_path(target));
  sync_folder_of(target);
  if (old >= 0) {
    try {
      std::thread closer = start_thread([old] { ::close(old); });
      if (closer.joinable()) {
        closer.detach();
        old = -1;
      }
    } catch (const std::bad_alloc&) {
    }
    if (old >= 0) ::close(old);
  }
  // Older copies under the name in another letter case.
  for (const std::string& other : others)
    if (base_name(other) != base_name(target)) (void)erase_file(other);
  return 0;
}

void remove_stale_temp_files(const std::string& path) {
  remove_stale_temps(path);
}

void clear_file_faults() {
  std::lock_guard lock(g_fault_lock);
  for (auto& f : g_faults) f = PendingFault{};
  g_armed = false;
}

}  // namespace lb::platform
