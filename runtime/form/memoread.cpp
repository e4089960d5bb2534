#include "runtime/form/memoread.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "runtime/platform/files.h"
#include "runtime/platform/regular_file.h"

namespace lb::form {

namespace {

// Reads up to `size` bytes at `offset` and returns how many it read; what a
// file that shrank no longer holds, or what cannot be read, stays as it was.
size_t read_at(int fd, char* out, size_t size, off_t offset) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, out + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

}  // namespace

struct MemoText::Storage {
  std::string copy;
  // A large file: its descriptor, and memory of the program's own as large
  // as the file was at opening (zero pages until written), with the parts
  // already read from it.
  int fd = -1;
  char* lazy = nullptr;
  size_t lazy_size = 0;
  std::vector<bool> read_parts;

  Storage() = default;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  ~Storage() {
    if (lazy) munmap(lazy, lazy_size);
    if (fd >= 0) close(fd);
  }
  std::string_view bytes() const { return lazy ? std::string_view(lazy, lazy_size) : std::string_view(copy); }
  void fill(size_t from, size_t to) {
    if (!lazy) return;
    to = std::min(to, lazy_size);
    for (size_t part = from / kMemoPartSize; part * kMemoPartSize < to; ++part) {
      if (read_parts[part]) continue;
      const size_t at = part * kMemoPartSize;
      (void)read_at(fd, lazy + at, std::min(kMemoPartSize, lazy_size - at), static_cast<off_t>(at));
      read_parts[part] = true;
    }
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

void MemoText::fill(size_t from, size_t to) const {
  if (storage_) storage_->fill(from, to);
}

MemoFill MemoText::filler() const {
  if (!storage_ || !storage_->lazy) return {};
  return [storage = storage_](size_t from, size_t to) { storage->fill(from, to); };
}

text::TextEncoding memo_encoding(const MemoText& text, text::TextEncoding otherwise) {
  std::string_view start = text.bytes();
  const bool cut = text.filler() && start.size() > kMemoPartSize;
  if (cut) {
    text.fill(0, kMemoPartSize);
    start = start.substr(0, kMemoPartSize);
  }
  return text::is_utf8_text(start, cut) ? text::TextEncoding::Utf8 : otherwise;
}

MemoShown memo_shown(const MemoText& text, text::TextEncoding encoding) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  MemoShown shown{text.bytes(), text.filler()};
  if (encoding != text::TextEncoding::Utf8) return shown;
  text.fill(0, kByteOrderMark.size());
  if (!shown.bytes.starts_with(kByteOrderMark)) return shown;
  shown.bytes.remove_prefix(kByteOrderMark.size());
  if (shown.fill)
    shown.fill = [fill = std::move(shown.fill), skip = kByteOrderMark.size()](size_t from, size_t to) {
      fill(from + skip, to + skip);
    };
  return shown;
}

MemoText memo_read(std::string_view name, const std::string& dir) {
  const std::string path = platform::resolve(name, dir);
  if (path.empty()) return {};
  // A FIFO without a writer does not hold the open: only a regular file is read.
  const int fd = platform::open_regular_file(path, O_RDONLY, platform::Links::Follow).fd;
  if (fd < 0) return {};
  auto storage = std::make_shared<MemoText::Storage>();
  storage->fd = fd;  // closed with the storage, on every path
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return {};
  const size_t size = std::min(static_cast<size_t>(st.st_size), kMemoMaxSize);

  MemoText text;
  if (size >= kMemoLazySize) {
    void* lazy = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // No room even to reserve: shown as a file that cannot be read, rather
    // than read whole into memory the system has not got.
    if (lazy == MAP_FAILED) return {};
    storage->lazy = static_cast<char*>(lazy);
    storage->lazy_size = size;
    storage->read_parts.assign((size + kMemoPartSize - 1) / kMemoPartSize, false);
    // The last byte decides whether a final Ctrl+Z is dropped.
    storage->fill(size - 1, size);
    text.storage_ = std::move(storage);
    return text;
  }
  // Read what is there: a file that shrinks meanwhile gives what was read.
  std::string bytes(size, '\0');
  bytes.resize(read_at(fd, bytes.data(), size, 0));
  storage->copy = std::move(bytes);
  close(storage->fd);
  storage->fd = -1;
  text.storage_ = std::move(storage);
  return text;
}

}  // namespace lb::form
