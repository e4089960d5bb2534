// The exact decimal digits of a double and the runtime's rule for rounding
// them to a fixed number of decimals, shared by STR and TRANSFORM.
#pragma once

#include <cstdint>

namespace lb::text {

// The first 17 significant decimal digits of a positive finite double, cut
// (not rounded) from its exact binary value.
struct LeadingDigits {
  uint64_t digits = 0;  // 10^16 <= digits < 10^17
  int exponent = 0;     // decimal exponent of the first digit: 10^exponent <= |x| < 10^(exponent+1)
};
// Requires x finite and not zero; the sign of x is ignored.
LeadingDigits leading_digits(double x);

// |x| rounded to `decimals` places as value = mantissa * 10^exponent.
struct RoundedDecimal {
  bool finite = true;     // false for NaN and the infinities (nothing else is set)
  bool negative = false;  // x < 0 and the rounded magnitude is not zero
  uint64_t mantissa = 0;  // 0 when the value rounds to zero; at most 17 digits
  int exponent = 0;       // >= -decimals
};

// Rounds |x| at the `decimals`-th place after the point, half away from zero,
// judged on the exact decimal digits of the stored double:
//   - the "next digit" (the first dropped place) decides: 5..9 rounds up,
//     0..4 leaves the kept digits;
//   - a next digit of 4 counts as 5 when every digit after it up to the 15th
//     significant digit is 9 and the 16th significant digit is 2..9 (when the
//     next digit is itself the 16th, a 4 counts as 5);
//   - at most 16 significant digits are kept: when the requested place lies
//     beyond the 16th significant digit, the value is rounded at the 16th by
//     the 17th (5..9 up) and the places after it are zeros.
// decimals < 0 is taken as 0.
RoundedDecimal round_decimal(double x, int decimals);

}  // namespace lb::text
