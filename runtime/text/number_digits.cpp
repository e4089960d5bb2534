#include "runtime/text/number_digits.h"

#include <charconv>

namespace lb::text {

DecimalText decimal_text(const RoundedDecimal& r, int decimals) {
  DecimalText t;
  if (!r.finite) {
    t.finite = false;
    return t;
  }
  if (decimals < 0) decimals = 0;
  t.negative = r.negative;
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, r.mantissa).ptr;
  const int n = static_cast<int>(end - buf);
  if (r.exponent >= 0) {
    if (r.mantissa == 0) {
      t.integer = "0";
    } else {
      t.integer.assign(buf, end);
      t.integer.append(static_cast<size_t>(r.exponent), '0');
    }
    t.fraction.assign(static_cast<size_t>(decimals), '0');
    return t;
  }
  const int frac_digits = -r.exponent;  // digits of the mantissa after the point, <= decimals
  if (n > frac_digits) {
    t.integer.assign(buf, static_cast<size_t>(n - frac_digits));
    t.fraction.assign(buf + (n - frac_digits), static_cast<size_t>(frac_digits));
  } else {
    t.integer = "0";
    t.fraction.assign(static_cast<size_t>(frac_digits - n), '0');
    t.fraction.append(buf, end);
  }
  t.fraction.append(static_cast<size_t>(decimals - frac_digits), '0');
  return t;
}

}  // namespace lb::text
