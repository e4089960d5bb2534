// A rounded decimal read as the digits before and after the point.
#pragma once

#include "runtime/text/decimal_digits.h"

namespace lb::text {

// The digits of a RoundedDecimal made for `decimals` places, without building
// strings: the integer part has no leading zeros ("0" below 1) and the
// fraction exactly `decimals` digits.
class DecimalText {
 public:
  DecimalText(const RoundedDecimal& r, int decimals);

  bool finite() const { return finite_; }
  bool negative() const { return negative_; }
  int decimals() const { return decimals_; }
  int integer_length() const { return integer_length_; }
  // Characters of sign, integer digits, point and decimals.
  int length() const { return (negative_ ? 1 : 0) + integer_length_ + (decimals_ > 0 ? 1 + decimals_ : 0); }
  bool fits(int width) const { return finite_ && length() <= width; }
  // Digit i of the integer part counted from the left, 0 <= i < integer_length().
  char integer_digit(int i) const { return digit_at(integer_length_ - 1 - i); }
  // Digit i after the point, 0 <= i < decimals().
  char fraction_digit(int i) const { return digit_at(-1 - i); }
  // Writes sign, digits, point and decimals: length() characters.
  void write(char* out) const;

 private:
  char digit_at(int weight) const;  // the digit of 10^weight

  bool finite_ = true;
  bool negative_ = false;
  int decimals_ = 0;
  int exponent_ = 0;
  int count_ = 0;  // digits of the mantissa
  int integer_length_ = 1;
  char digits_[24] = {};
};

}  // namespace lb::text
