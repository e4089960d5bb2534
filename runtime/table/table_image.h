// Memory holding a table file's bytes: anonymous pages (huge pages where the
// system offers them, so that reading a large table is one copy), grown for
// appends. Never a mapping of the file itself, which another program could
// shrink under the reader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lb::table {

class TableImage {
 public:
  TableImage() = default;
  ~TableImage();
  TableImage(TableImage&& other) noexcept;
  TableImage& operator=(TableImage&& other) noexcept;
  TableImage(const TableImage&) = delete;
  TableImage& operator=(const TableImage&) = delete;

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }
  // Makes the image `size` bytes long, keeping its first bytes (new ones are
  // zero). False, with the image unchanged, when memory cannot be had.
  bool resize(size_t size);
  void clear();
  // Fills the image (already sized) with the first size() bytes of the file
  // `fd`. A large image is read in parts on several threads at once, so that
  // the kernel's zeroing of the fresh pages and the copy into them share the
  // cores. Returns the bytes read from the start up to the first part that
  // came short (the file shrank meanwhile), or -errno of the first failed
  // read before that point.
  int64_t read_from(int fd);

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // bytes of the mapping
};

}  // namespace lb::table
