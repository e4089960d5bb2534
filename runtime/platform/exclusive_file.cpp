#include "runtime/platform/exclusive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "runtime/platform/regular_file.h"

// Both locks belong to the open file description, so a second open of a held
// file inside this process is refused exactly as one by another process is.

namespace lb::platform {

ExclusiveFile::~ExclusiveFile() {
  close();
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), dev_(other.dev_), ino_(other.ino_) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    dev_ = other.dev_;
    ino_ = other.ino_;
  }
  return *this;
}

void ExclusiveFile::close() {
  if (fd_ < 0) return;
  ::close(fd_);  // releases both the flock and the OFD lock
  fd_ = -1;
}

bool ExclusiveFile::names_this_file() const {
  return is_same_file(path_);
}

bool ExclusiveFile::is_same_file(const std::string& path) const {
  struct stat st {};
  return fd_ >= 0 && ::stat(path.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

Result<ExclusiveFile> ExclusiveFile::adopt(int fd, const std::string& path, Mode mode, const std::string& operation) {
  auto fail = [&](ErrorKind kind, int err, const char* what) {
    return make_os_error(kind, operation, path, what, err);
  };
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = errno;
    ::close(fd);
    return fail(ErrorKind::Open, S_ISDIR(st.st_mode) ? EISDIR : err, "not a regular file");
  }
  ExclusiveFile f;
  f.dev_ = st.st_dev;
  f.ino_ = st.st_ino;
  f.fd_ = fd;
  f.path_ = path;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    f.close();
    return fail(err == EWOULDBLOCK ? ErrorKind::InUse : ErrorKind::Lock, err, "flock");
  }
  struct flock fl {};
  fl.l_type = (mode == Mode::ReadOnly) ? F_RDLCK : F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    int err = errno;
    f.close();
    return fail((err == EAGAIN || err == EACCES) ? ErrorKind::InUse : ErrorKind::Lock, err, "record lock");
  }
  return f;
}

Result<ExclusiveFile> ExclusiveFile::open(const std::string& path, Mode mode, const std::string& operation) {
  int flags = 0;
  switch (mode) {
    case Mode::ReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::ReadOnly:
      flags |= O_RDONLY;
      break;
    case Mode::CreateTruncate:
      flags |= O_RDWR | O_CREAT;
      break;
  }
  // A holder that replaces the file renames its new one over the name while
  // it still holds the old: the name is looked up again until it names the
  // file locked, and then the new holder's lock refuses the open.
  for (int attempt = 0;; ++attempt) {
    // Held files are written: never through a link, and never a FIFO or a
    // device, whose open could wait for ever.
    const OpenedFile opened = open_regular_file(path, flags, Links::Refuse);
    if (!opened.ok()) {
      return make_os_error(mode == Mode::CreateTruncate ? ErrorKind::Create : ErrorKind::Open, operation, path,
                           opened.what, opened.err);
    }
    auto f = adopt(opened.fd, path, mode, operation);
    if (!f) return f;
    if (!f->names_this_file() && attempt < 3) continue;
    if (mode == Mode::CreateTruncate && ftruncate(f->fd(), 0) != 0) {
      int err = errno;
      return make_os_error(ErrorKind::Create, operation, path, "truncate", err);
    }
    return f;
  }
}

}  // namespace lb::platform
