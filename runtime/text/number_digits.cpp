/*
 * Holds the mantissa as decimal text and looks digits up by power of ten: write and the header's
 * digit getters go through digit_at, which supplies the zeros not stored.
 */
#include "runtime/text/number_digits.h"

#include <charconv>

namespace lb::text {

DecimalText::DecimalText(const RoundedDecimal& r, int decimals)
    : finite_(r.finite), negative_(r.negative), decimals_(decimals < 0 ? 0 : decimals), exponent_(r.exponent) {
  if (!finite_) return;
  if (r.mantissa != 0) {
    count_ = static_cast<int>(std::to_chars(digits_, digits_ + sizeof digits_, r.mantissa).ptr - digits_);
    // Mantissa 5 with exponent -2 gives -1 here, hence the floor of one digit.
    const int before_point = count_ + exponent_;
    integer_length_ = before_point > 1 ? before_point : 1;
  }
}

char DecimalText::digit_at(int weight) const {
  // For mantissa 123 and exponent -2, weight 0 gives k = 0, the '1'.
  const int k = count_ - 1 - (weight - exponent_);
  return (k >= 0 && k < count_) ? digits_[k] : '0';
}

void DecimalText::write(char* out) const {
  if (negative_) *out++ = '-';
  for (int i = 0; i < integer_length_; ++i) *out++ = integer_digit(i);
  if (decimals_ > 0) {
    *out++ = '.';
    for (int i = 0; i < decimals_; ++i) *out++ = fraction_digit(i);
  }
}

}  // namespace lb::text
