// STR against an exact decimal reference: the double's binary value expanded
// in decimal with big-integer arithmetic, the rounding rules applied to that
// digit string.
#include <gtest/gtest.h>

#include <string>

#include "runtime/text/decimal_digits.h"
#include "runtime/text/format.h"
#include "runtime/text/testing/reference_str.h"

namespace lb::text {
namespace {

using reference::case_count;
using reference::Doubles;
using reference::exact_decimal;
using reference::ExactDecimal;
using reference::reference_str;

// Pins the reference itself to literal texts, so that an agreement in the tests below means more
// than two implementations sharing a mistake. The exact_decimal lines check the raw expansion,
// before any rounding rule.
TEST(StrReference, AgreesOnKnownCases) {
  EXPECT_EQ(reference_str(8.995, 10, 2), "      9.00");
  EXPECT_EQ(reference_str(1.004999999999992, 10, 2), "      1.00");
  EXPECT_EQ(reference_str(123456789012345.67, 20, 2), "  123456789012345.70");
  EXPECT_EQ(exact_decimal(0.5).fraction.substr(0, 3), "500");
  EXPECT_EQ(exact_decimal(0.1).fraction.substr(0, 24), "100000000000000005551115");
  EXPECT_EQ(exact_decimal(1152921504606846976.0).integer, "1152921504606846976");
}

// Compares str with the reference on mixed values. ADD_FAILURE lets the loop go on, and the
// failures count ends it after ten, so a broken rule shows several examples without flooding the
// log.
TEST(StrProperty, MatchesExactDecimalReference) {
  Doubles doubles(20240307);
  const long n = case_count(1000000);
  long failures = 0;
  for (long i = 0; i < n && failures < 10; ++i) {
    double x = 0;
    int width = 18, decimals = 2;
    // Of each eight rounds, one varies value, width and decimals, one keeps 18 and 2 for any
    // magnitude, and six use values near cents. The odd ones of those six subtract 0.00499, the
    // step of the money truncation.
    switch (i % 8) {
      case 0:
        x = doubles.any_magnitude();
        width = 12 + doubles.below(14);
        decimals = doubles.below(7);
        break;
      case 1:
        x = doubles.any_magnitude();
        break;
      default:
        x = doubles.near_cents() - (i % 2 ? 0.00499 : 0.0);
    }
    const std::string got = str(x, width, decimals);
    const std::string want = reference_str(x, width, decimals);
    if (got != want) {
      ++failures;
      ADD_FAILURE() << "str(" << std::hexfloat << x << std::defaultfloat << ", " << width << ", " << decimals
                    << ") = \"" << got << "\", reference \"" << want << "\"";
    }
  }
}

// The width is drawn first because the decimals are drawn from it. ASSERT_EQ stops at the first
// mismatch; hexfloat prints the exact double to reproduce it.
TEST(StrProperty, AnyDoubleMatchesReference) {
  Doubles doubles(77);
  const long n = case_count(20000);
  for (long i = 0; i < n; ++i) {
    const double x = doubles.any_bits();
    const int width = 1 + doubles.below(40);
    const int decimals = doubles.below(width);
    ASSERT_EQ(str(x, width, decimals), reference_str(x, width, decimals))
        << std::hexfloat << x << " width " << width << " decimals " << decimals;
  }
}

TEST(LeadingDigits, SeventeenCutDigitsOfAnyDouble) {
  Doubles doubles(5);
  const long n = case_count(20000);
  for (long i = 0; i < n; ++i) {
    const double x = i % 2 ? doubles.any_bits() : doubles.any_magnitude();
    // Zero has no leading digit: find_first_not_of would return npos and substr would throw.
    if (x == 0) continue;
    const ExactDecimal e = exact_decimal(x);
    const std::string s = e.integer + e.fraction;
    const size_t first = s.find_first_not_of('0');
    // The digits are cut, not rounded, and a short expansion is filled with zeros to 17.
    std::string digits = s.substr(first, 17);
    digits.append(17 - digits.size(), '0');
    const LeadingDigits got = leading_digits(x);
    ASSERT_EQ(std::to_string(got.digits), digits) << std::hexfloat << x;
    // The exponent is the weight of the first nonzero digit: 123.4 has 3 integer digits and first
    // = 0, so 2; for 0.05 it is -2.
    ASSERT_EQ(got.exponent, static_cast<int>(e.integer.size()) - 1 - static_cast<int>(first)) << std::hexfloat << x;
  }
}

}  // namespace
}  // namespace lb::text
