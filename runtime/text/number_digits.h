// A rounded decimal spelled out as the digit texts before and after the point.
#pragma once

#include <string>

#include "runtime/text/decimal_digits.h"

namespace lb::text {

struct DecimalText {
  bool finite = true;
  bool negative = false;
  std::string integer;   // no leading zeros; "0" for magnitudes below 1
  std::string fraction;  // exactly the requested decimals
  // Characters of sign, integer digits, point and decimals.
  int length() const {
    return (negative ? 1 : 0) + static_cast<int>(integer.size()) +
           (fraction.empty() ? 0 : 1 + static_cast<int>(fraction.size()));
  }
  bool fits(int width) const { return finite && length() <= width; }
};

// The digits of `r`, which round_decimal made for `decimals` places.
// A non-finite value gives finite = false and no digits.
DecimalText decimal_text(const RoundedDecimal& r, int decimals);

}  // namespace lb::text
