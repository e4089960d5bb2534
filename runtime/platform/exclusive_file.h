// A file held open exclusively for as long as the object lives: a whole-file
// flock(LOCK_EX|LOCK_NB) and an open-file-description write lock, because other
// xBase programs on Linux take the first and most POSIX programs the second.
#pragma once

#include <string>

#include "runtime/core/status.h"

namespace lb::platform {

class ExclusiveFile {
 public:
  enum class Mode { ReadWrite, ReadOnly, CreateTruncate };

  ExclusiveFile() = default;
  ~ExclusiveFile();
  ExclusiveFile(ExclusiveFile&& other) noexcept;
  ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  // Opens `path` and takes both locks. Either lock refused, or the same file
  // already held by this process, gives ErrorKind::InUse; other failures give
  // Open (or Create) with errno. A read-write open of a read-only file falls
  // back to nothing: it fails with Open and EACCES/EROFS.
  // The file is held only once `path` is seen to name it after the locks
  // are taken, so a file renamed over `path` meanwhile is not held by mistake.
  // Only a regular file is opened, never through a symbolic link and never
  // waiting (see open_regular_file): a link, a FIFO or a device under the
  // name fails with Open (Create) and says which.
  static Result<ExclusiveFile> open(const std::string& path, Mode mode, const std::string& operation);
  // Takes both locks on `fd`, a descriptor of a regular file that `path`
  // will name, and holds it (the descriptor is closed on failure too).
  static Result<ExclusiveFile> adopt(int fd, const std::string& path, Mode mode, const std::string& operation);

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool is_open() const { return fd_ >= 0; }
  // True while `path` still names the file held (not removed, not replaced).
  bool names_this_file() const;
  // True when `path` names the file held (same device and inode).
  bool is_same_file(const std::string& path) const;
  // Releases the locks and closes the descriptor.
  void close();

 private:
  int fd_ = -1;
  std::string path_;
  unsigned long long dev_ = 0, ino_ = 0;
};

}  // namespace lb::platform
