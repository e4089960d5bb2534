// The content stream of one sheet: every row that holds text is one string
// of its bytes from column 0, blanks included, shown at its baseline, and
// the stream deflated for the page object.
#pragma once

#include <string>
#include <string_view>

#include "runtime/pdf/print_sheets.h"

struct libdeflate_compressor;

namespace lb::pdf {

// Where row 0 of a sheet stands and how far apart rows are, in PDF
// coordinates (from the bottom left), and the font's size.
struct TextPlacement {
  double size = 10;
  double left = 0;
  double first_baseline = 0;  // row 0's, from the bottom
  double pitch = 12;
};

class PageText {
 public:
  // `font` names the font resource (F1) the strings are shown in; each byte
  // of a row is one code of it.
  explicit PageText(const TextPlacement& at);

  // The content stream of `sheet`, appended to `out`.
  void content(const Sheet& sheet, std::string& out) const;

 private:
  std::string prefix_;
};

// zlib-format deflate (what /FlateDecode reads) at level 6, one compressor
// kept per thread.
class Deflater {
 public:
  // `data` deflated into `out` (replacing what it held); false only when the
  // compressor cannot be had (no memory).
  static bool deflate(std::string_view data, std::string& out);
};

}  // namespace lb::pdf
