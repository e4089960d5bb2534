// Another process that holds a file's locks until told to let go, for tests
// of the file-in-use paths.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace lb::testing {

// Which locks the other process takes on the whole file.
enum class LockKind { Flock, OfdLock, Both };

inline const char* lock_kind_name(LockKind k) {
  switch (k) {
    case LockKind::Flock:
      return "flock";
    case LockKind::OfdLock:
      return "ofd";
    case LockKind::Both:
      return "both";
  }
  return "?";
}

// Takes the locks of `kind` on `fd` without waiting; 0 or the errno.
inline int take_locks(int fd, LockKind kind) {
  if (kind != LockKind::OfdLock && ::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno;
  if (kind != LockKind::Flock) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) return errno;
  }
  return 0;
}

// A child process that opens `path` and holds the locks until release() (or
// destruction). held() tells whether it got them.
class OtherProcessHolding {
 public:
  OtherProcessHolding(const std::string& path, LockKind kind) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      const int fd = ::open(path.c_str(), O_RDWR);
      const char answer = (fd >= 0 && take_locks(fd, kind) == 0) ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      char c;
      while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    release_fd_ = go[1];
    char answer = 'n';
    if (pid_ > 0) {
      while (::read(ready[0], &answer, 1) < 0 && errno == EINTR) {
      }
    }
    ::close(ready[0]);
    held_ = answer == 'y';
  }
  ~OtherProcessHolding() { release(); }
  OtherProcessHolding(const OtherProcessHolding&) = delete;
  OtherProcessHolding& operator=(const OtherProcessHolding&) = delete;

  bool held() const { return held_; }
  // Lets go of the file: the child closes it and exits; waits for that.
  void release() {
    if (release_fd_ >= 0) ::close(release_fd_);
    release_fd_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool held_ = false;
};

}  // namespace lb::testing
