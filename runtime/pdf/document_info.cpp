/*
 * Formats a document's title, creator and creation date as a PDF information dictionary. Texts are
 * written as hex strings, so parentheses or backslashes in a title need no escaping.
 */
#include "runtime/pdf/document_info.h"

#include <cstdio>
#include <cstdlib>

namespace lb::pdf {
namespace {

void hex16(std::string& out, unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(v >> shift) & 15];
}

}  // namespace

std::string pdf_text(std::string_view utf8) {
  std::string out = "<FEFF";
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
  for (size_t i = 0; i < utf8.size();) {
    const unsigned c = byte(i);
    // The lead byte gives the length; 0 marks a byte that cannot start a character. For C3 A9 the
    // length is 2, and 3 << 6 | 0x29 gives U+00E9, written 00E9.
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = 0xFFFD;
    bool ok = length > 0 && i + length <= utf8.size();
    if (ok) {
      cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
      for (size_t k = 1; ok && k < length; ++k) {
        ok = (byte(i + k) & 0xC0) == 0x80;
        cp = cp << 6 | (byte(i + k) & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not characters.
      static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = ok && cp >= least[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (!ok) {
      cp = 0xFFFD;
      // Only one byte is skipped, so a well-formed character right behind a bad byte is still
      // read.
      i += 1;
    } else {
      i += length;
    }
    if (cp >= 0x10000) {
      // Values past 16 bits become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
      // D83D and DE00.
      hex16(out, 0xD800 + ((cp - 0x10000) >> 10));
      hex16(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      hex16(out, cp);
    }
  }
  return out + ">";
}

std::string pdf_date(const std::tm& t) {
  const long offset = t.tm_gmtoff;
  // The sign is printed apart from the size, so that hours and minutes both divide a positive
  // number: -12600 seconds are 210 minutes, "-03'30'".
  const long minutes = std::labs(offset) / 60;
  char out[64];
  std::snprintf(out, sizeof out, "D:%04d%02d%02d%02d%02d%02d%c%02ld'%02ld'", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return out;
}

std::string info_dictionary(const DocumentInfo& info) {
  return "<< /Title " + pdf_text(info.title) + " /Creator " + pdf_text(info.creator) + " /Producer " +
         pdf_text(info.creator) + " /CreationDate (" + pdf_date(info.created) + ") >>";
}

}  // namespace lb::pdf
