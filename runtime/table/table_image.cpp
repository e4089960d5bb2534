#include "runtime/table/table_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace lb::table {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t{2} << 20;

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

}  // namespace lb::table
