// A PDF file written front to back: numbered objects, each noted at its
// offset as it is written, and at the end the cross-reference table and the
// trailer that find them. Bytes are gathered into large writes; the first
// failure is kept and ends all writing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lb::pdf {

// A real number as PDF writes it: at most four decimals, whatever the locale.
std::string pdf_real(double v);

class PdfObjects {
 public:
  explicit PdfObjects(int fd, size_t block = size_t{1} << 20);

  // "%PDF-1.4" and a comment of bytes above 127, which marks the file binary.
  void header();
  // "n 0 obj", its offset noted; numbers are the caller's, from 1.
  void begin(uint32_t n);
  void end();  // "endobj"
  // A whole stream object: `dict` holds its entries without /Length, which is added.
  void stream(uint32_t n, std::string_view dict, std::string_view data);
  void raw(std::string_view bytes) {
    buf_.append(bytes);
    if (buf_.size() >= block_) flush();
  }
  void number(uint64_t n);  // in decimal
  // The cross-reference table of objects 1 .. the highest begun, the trailer
  // naming `root` and `info`, and the last bytes written out; EFBIG, and
  // nothing more written, when the file has grown past what the table's
  // ten-digit offsets reach.
  void finish(uint32_t root, uint32_t info);

  int error() const { return err_; }  // errno of the first failed write, or 0
  // Writes nothing more (a document given up): what is pending is dropped.
  void discard() {
    discard_ = true;
    buf_.clear();
  }

 private:
  void flush();

  int fd_;
  size_t block_;
  std::string buf_;
  uint64_t written_ = 0;  // bytes handed to write() so far
  int err_ = 0;
  bool discard_ = false;
  std::vector<uint64_t> offsets_;  // by object number; offsets_[0] unused
};

}  // namespace lb::pdf
