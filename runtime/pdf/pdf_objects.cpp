/*
 * Gathers bytes in buf_ and reckons each object's offset as the bytes flushed plus the bytes
 * pending, so a flush does not shift it. Only raw() compares the buffer with the block size;
 * direct appends wait for the next raw(), such as the one in end(). header() comes first, then the
 * objects, then finish(), which needs their offsets and writes what is still pending.
 */
#include "runtime/pdf/pdf_objects.h"

#include <cerrno>
#include <charconv>

#include "runtime/platform/file_writes.h"

namespace lb::pdf {

std::string pdf_real(double v) {
  char digits[48];
  const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, 4);
  // 10 comes as "10.0000": the point stops the zeros being cut into the 10, then goes itself.
  // -0.00001 rounds to "-0.0000" and ends as "0".
  std::string out(digits, r.ptr);
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  if (out == "-0") out = "0";
  return out;
}

PdfObjects::PdfObjects(int fd, size_t block) : fd_(fd), block_(block) { buf_.reserve(block + 65536); }

void PdfObjects::flush() {
  if (err_ == 0 && !discard_ && !buf_.empty()) err_ = platform::write_whole(fd_, buf_);
  written_ += buf_.size();
  buf_.clear();
}

void PdfObjects::header() { raw("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"); }

void PdfObjects::number(uint64_t n) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  buf_.append(digits, r.ptr);
}

void PdfObjects::begin(uint32_t n) {
  if (offsets_.size() <= n) offsets_.resize(n + 1, 0);
  offsets_[n] = written_ + buf_.size();
  number(n);
  raw(" 0 obj\n");
}

void PdfObjects::end() { raw("endobj\n"); }

void PdfObjects::stream(uint32_t n, std::string_view dict, std::string_view data) {
  begin(n);
  buf_.append("<<");
  buf_.append(dict);
  buf_.append(" /Length ");
  // Counts the data alone, not the newline put before endstream.
  number(data.size());
  buf_.append(" >>\nstream\n");
  buf_.append(data);
  buf_.append("\nendstream\n");
  end();
}

void PdfObjects::finish(uint32_t root, uint32_t info) {
  // Taken before the keyword is appended, since startxref must give the offset of "xref" itself.
  const uint64_t xref = written_ + buf_.size();
  // The table's offsets have ten digits: a file of 10 GB or more cannot be one.
  if (xref >= 10'000'000'000ULL && err_ == 0) {
    err_ = EFBIG;
    discard();
    return;
  }
  raw("xref\n0 ");
  number(offsets_.size());
  raw("\n0000000000 65535 f \n");
  for (size_t n = 1; n < offsets_.size(); ++n) {
    // Ten digits of offset, generation 0, in use; an object never written
    // (none should be) is a free entry.
    char entry[] = "0000000000 00000 n \n";
    if (offsets_[n] == 0) {
      entry[16] = '1';
      entry[18] = 'f';
    }
    uint64_t v = offsets_[n];
    // Filled from the right, so 1234 becomes 0000001234.
    for (int i = 9; i >= 0; --i, v /= 10) entry[i] = static_cast<char>('0' + v % 10);
    raw(std::string_view(entry, 20));
  }
  raw("trailer\n<< /Size ");
  number(offsets_.size());
  raw(" /Root ");
  number(root);
  raw(" 0 R /Info ");
  number(info);
  raw(" 0 R >>\nstartxref\n");
  number(xref);
  raw("\n%%EOF\n");
  flush();
}

}  // namespace lb::pdf
