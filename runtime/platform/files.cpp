/*
 * Finds folder entries whatever the letter case of the name asked for, and removes, renames or
 * inspects files by path. Lookups go through find_entry, which turns away names that are not
 * plain, and yield a name that is then joined to its folder. The erasing and renaming functions do
 * no matching and take the path as it is, so a caller with a user's name resolves it first.
 */
#include "runtime/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <thread>
#include <vector>

#include "runtime/core/ascii.h"
#include "runtime/platform/parallel_scan.h"

namespace lb::platform {
namespace {

std::string join(const std::string& dir, std::string_view name) {
  if (dir.empty() || dir == ".") return std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace

bool is_plain_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A NUL byte would cut the name short once it is passed on as a C string.
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> find_entry(std::string_view name, const std::string& dir) {
  if (!is_plain_name(name)) return std::nullopt;
  struct stat st {};
  // lstat makes a broken link count as an entry. An exact match returns here without reading the
  // folder.
  if (lstat(join(dir, name).c_str(), &st) == 0) return std::string(name);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> matches;
  while (dirent* e = readdir(d)) {
    if (equal_ignoring_case(e->d_name, name)) matches.emplace_back(e->d_name);
  }
  closedir(d);
  if (matches.empty()) return std::nullopt;
  // readdir gives names in no set order; sorting makes the choice repeatable. With "a.txt" and
  // "A.TXT" present, "A.txt" finds "A.TXT", capitals coming first in byte order.
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

std::string resolve(std::string_view name, const std::string& dir) {
  if (!is_plain_name(name)) return {};
  auto found = find_entry(name, dir);
  return join(dir, found ? *found : std::string(name));
}

bool file_exists(std::string_view name, const std::string& dir) {
  auto found = find_entry(name, dir);
  if (!found) return false;
  struct stat st {};
  return stat(join(dir, *found).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool erase_file(const std::string& path) {
  // unlink, unlike remove, refuses a folder.
  return ::unlink(path.c_str()) == 0;
}

bool erase_file_in_background(const std::string& path) {
  // Held open, the file outlives its name until the descriptor is closed,
  // and that close is what frees its blocks.
  constexpr off_t kLarge = off_t{1} << 20;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; O_NOFOLLOW makes it fail
  // on a link, which is then just unlinked.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  // With a second hard link the close would free nothing, and below 1 MiB a thread is not worth
  // starting.
  if (fd >= 0 && !(fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size >= kLarge)) {
    ::close(fd);
    fd = -1;
  }
  const bool erased = erase_file(path);
  if (fd < 0) return erased;
  try {
    // A refused start gives a thread that is not joinable, and lack of memory throws; both fall
    // through to the close below, so the descriptor is closed once on each path.
    std::thread closer = start_thread([fd] { ::close(fd); });
    if (closer.joinable()) {
      closer.detach();
      return erased;
    }
  } catch (const std::bad_alloc&) {
  }
  ::close(fd);
  return erased;
}

bool rename_file(const std::string& from, const std::string& to) {
  struct stat st {};
  // lstat does not follow links, so a link to a folder passes both checks and is renamed or
  // replaced as a link.
  if (lstat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (lstat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string program_folder() {
  char path[PATH_MAX];
  // readlink adds no ending NUL, so the length it returns bounds the text.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string_view exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  // "/opt/app/run" gives "/opt/app"; for "/run" the slash itself is kept, giving "/" and not an
  // empty string.
  return slash == std::string_view::npos ? std::string{} : std::string(exe.substr(0, slash == 0 ? 1 : slash));
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace lb::platform
