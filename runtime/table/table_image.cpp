#include "runtime/table/table_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/platform/parallel_scan.h"

namespace lb::table {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t{2} << 20;
// Below this an image is read in one go; above, in up to kReadParts parts.
constexpr size_t kPartedReadFrom = size_t{16} << 20;
constexpr unsigned kReadParts = 4;

// Reads [lo, hi) of the file into `to` + lo: the bytes read (fewer at the end
// of the file), or -errno.
int64_t read_range(int fd, char* to, size_t lo, size_t hi) {
  size_t at = lo;
  while (at < hi) {
    const ssize_t r = pread(fd, to + at, hi - at, static_cast<off_t>(at));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -errno;
    if (r == 0) break;
    at += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(at - lo);
}

size_t round_up(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}

}  // namespace

TableImage::~TableImage() {
  clear();
}

TableImage::TableImage(TableImage&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)),
      capacity_(std::exchange(o.capacity_, 0)) {}

TableImage& TableImage::operator=(TableImage&& o) noexcept {
  if (this != &o) {
    clear();
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
  }
  return *this;
}

void TableImage::clear() {
  if (data_) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

bool TableImage::resize(size_t size) {
  if (size <= capacity_) {
    if (size < size_) std::memset(data_ + size, 0, size_ - size);  // new bytes read as zero again
    size_ = size;
    return true;
  }
  // Room grows by doubling, so that appending one record at a time moves the
  // image only a logarithmic number of times.
  const size_t capacity = round_up(std::max(size, 2 * capacity_), size >= kHugePage ? kHugePage : kPage);
  void* m = data_ ? mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                  : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return false;
  if (capacity >= kHugePage) (void)madvise(m, capacity, MADV_HUGEPAGE);  // a hint only
  data_ = static_cast<char*>(m);
  capacity_ = capacity;
  size_ = size;
  return true;
}

int64_t TableImage::read_from(int fd) {
  const unsigned parts = size_ >= kPartedReadFrom ? platform::usable_cores(kReadParts) : 1;
  // Parts start on huge-page boundaries of the image, so that threads seldom fault the same page.
  const size_t part = round_up((size_ + parts - 1) / parts, kHugePage);
  std::vector<int64_t> got(parts, 0);
  platform::run_parts(parts, [this, fd, part, &got](unsigned i) {
    const size_t lo = std::min(size_, i * part), hi = std::min(size_, lo + part);
    got[i] = read_range(fd, data_, lo, hi);
  });
  int64_t total = 0;
  for (unsigned i = 0; i < parts; ++i) {
    if (got[i] < 0) return got[i];
    total += got[i];
    const size_t lo = std::min(size_, i * part), hi = std::min(size_, lo + part);
    if (static_cast<size_t>(got[i]) < hi - lo) break;
  }
  return total;
}

}  // namespace lb::table
