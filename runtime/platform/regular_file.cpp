/*
 * Opens a path without waiting, then runs fstat on the descriptor rather than the name, so the
 * file tested is the file returned. A file that is not regular is closed and reported through err
 * and what.
 */
#include "runtime/platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lb::platform {

OpenedFile open_regular_file(const std::string& path, int flags, Links links, int mode) {
  OpenedFile f;
  // O_NOCTTY keeps a terminal opened under this name from becoming the controlling one.
  int all = flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (links == Links::Refuse) all |= O_NOFOLLOW;
  int fd;
  do {
    fd = ::open(path.c_str(), all, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    f.err = errno;
    if (f.err == ELOOP && links == Links::Refuse) {
      f.what = "a symbolic link, not followed";
      f.refused_link = true;
    } else if (f.err == ENXIO) {  // a FIFO nobody reads, or a device without its unit
      f.what = "not a regular file";
    } else {
      f.what = "open";
    }
    return f;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    f.err = errno;
    f.what = "stat";
  } else if (S_ISDIR(st.st_mode)) {
    f.err = EISDIR;
    f.what = "open";
  } else if (!S_ISREG(st.st_mode)) {
    f.err = ENXIO;
    f.what = "not a regular file";
  }
  // An empty what means both checks passed.
  if (*f.what) {
    ::close(fd);
    return f;
  }
  // Regular files never block; the descriptor reads and writes as usual.
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f.fd = fd;
  return f;
}

}  // namespace lb::platform
