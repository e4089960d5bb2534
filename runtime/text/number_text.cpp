// STR and VAL: numbers to fixed-width text and back.
#include <charconv>
#include <string>
#include <string_view>

#include "runtime/text/decimal_digits.h"
#include "runtime/text/format.h"
#include "runtime/text/number_digits.h"

namespace lb::text {

std::string str(double x, int width, int decimals) {
  if (width < 1) return std::string();
  if (decimals < 0) decimals = 0;
  // The shortest text with decimals is "0." followed by them, so 2 decimals need width 4: 0.5 in
  // width 3 is "***" before any rounding.
  if (decimals > 0 && decimals + 2 > width) return std::string(static_cast<size_t>(width), '*');
  const DecimalText t(round_decimal(x, decimals), decimals);
  // fits also refuses NaN and the infinities, and it keeps the offset of the write below from
  // going negative.
  if (!t.fits(width)) return std::string(static_cast<size_t>(width), '*');
  std::string out(static_cast<size_t>(width), ' ');
  t.write(out.data() + (width - t.length()));
  return out;
}

std::string str(const lb::Number& n) {
  return str(n.value, n.width, n.decimals);
}

// Scans by hand first, so that from_chars sees just digits and a point: "1e5" reads as 1, "12.3.4"
// as 12.3. The sign stays out of that range because from_chars takes no "+".
double val(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t start = i;
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    ++i;
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      digits = true;
    }
  }
  if (!digits) return 0.0;
  // from_chars leaves v untouched when the number is out of range, so such text reads as 0.
  double v = 0.0;
  // from_chars gives the double nearest to the decimal, whatever the locale.
  std::from_chars(text.data() + start, text.data() + i, v, std::chars_format::fixed);
  if (v == 0.0) return 0.0;  // no negative zero
  return negative ? -v : v;
}

}  // namespace lb::text
