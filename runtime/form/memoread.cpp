#include "runtime/form/memoread.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/platform/files.h"

namespace lb::form {

struct MemoText::Storage {
  std::string copy;
  void* map = nullptr;
  size_t map_size = 0;

  Storage() = default;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage() {
    if (map) munmap(map, map_size);
  }
  std::string_view bytes() const {
    return map ? std::string_view(static_cast<const char*>(map), map_size) : std::string_view(copy);
  }
};

MemoText::MemoText(std::string bytes) {
  auto storage = std::make_shared<Storage>();
  storage->copy = std::move(bytes);
  storage_ = std::move(storage);
}

std::string_view MemoText::bytes() const {
  return storage_ ? storage_->bytes() : std::string_view();
}

namespace {

// Closes the descriptor on every path out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

MemoText memo_read(std::string_view name, const std::string& dir) {
  const std::string path = platform::resolve(name, dir);
  if (path.empty()) return {};
  // Non-blocking, so that a FIFO without a writer does not hold the open.
  Fd f{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (f.fd < 0) return {};
  struct stat st {};
  if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return {};
  const size_t size = static_cast<size_t>(st.st_size);

  auto storage = std::make_shared<MemoText::Storage>();
  if (size >= kMemoMapSize) {
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, f.fd, 0);
    if (map != MAP_FAILED) {
      storage->map = map;
      storage->map_size = size;
      MemoText text;
      text.storage_ = std::move(storage);
      return text;
    }
  }
  // Read what is there: a file that shrinks meanwhile gives what was read.
  std::string bytes(size, '\0');
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(f.fd, bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return MemoText(std::move(bytes));
}

}  // namespace lb::form
