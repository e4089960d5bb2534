#include "runtime/pdf/page_content.h"

#include <libdeflate.h>

#include <memory>

#include "runtime/pdf/pdf_objects.h"

namespace lb::pdf {

PageText::PageText(const TextPlacement& at) {
  // One text object a page: the font and leading set once, the first row
  // placed; each later row moves down one leading (T*, or ' before a string).
  prefix_ = "BT\n/F1 " + pdf_real(at.size) + " Tf\n" + pdf_real(at.pitch) + " TL\n" + pdf_real(at.left) + " " +
            pdf_real(at.first_baseline) + " Td\n";
}

void PageText::content(const Sheet& sheet, std::string& out) const {
  out += prefix_;
  for (int r = 0; r < sheet.used; ++r) {
    const std::string& row = sheet.rows[static_cast<size_t>(r)];
    if (row.empty()) {
      if (r > 0) out += "T*\n";
      continue;
    }
    out += '(';
    // A literal string takes any byte; only its delimiters and the backslash
    // are escaped, and line ends, which a reader would turn into LF.
    const char* p = row.data();
    const char* const end = p + row.size();
    while (p < end) {
      const char* q = p;
      while (q < end && *q != '(' && *q != ')' && *q != '\\' && *q != '\r' && *q != '\n') ++q;
      out.append(p, q);
      if (q == end) break;
      out += '\\';
      out += *q == '\r' ? 'r' : *q == '\n' ? 'n' : *q;
      p = q + 1;
    }
    out += r > 0 ? ")'\n" : ")Tj\n";
  }
  out += "ET\n";
}

namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

bool Deflater::deflate(std::string_view data, std::string& out) {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
  if (!compressor) compressor.reset(libdeflate_alloc_compressor(6));
  if (!compressor) return false;
  out.resize(libdeflate_zlib_compress_bound(compressor.get(), data.size()));
  const size_t n = libdeflate_zlib_compress(compressor.get(), data.data(), data.size(), out.data(), out.size());
  out.resize(n);
  return n > 0 || data.empty();
}

}  // namespace lb::pdf
