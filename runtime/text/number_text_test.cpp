#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/text/format.h"

namespace lb::text {
namespace {

struct StrCase {
  double x;
  int width;
  int decimals;
  const char* text;
};

TEST(Str, WidthDecimalsRoundingAndSign) {
  const StrCase cases[] = {
      // Half away from zero on the stored double's digits.
      {8.995, 10, 2, "      9.00"},  // 8.99499999999999921...: a 4 followed by 9s counts as 5
      {1.005, 10, 2, "      1.01"},
      {8.994, 10, 2, "      8.99"},
      {2.5, 10, 0, "         3"},
      {-2.5, 10, 0, "        -3"},
      {3.7, 10, 0, "         4"},
      {12.5, 5, 0, "   13"},
      // The 4-then-9s rule judged up to the 16th significant digit.
      {8.994999999999992, 10, 2, "      9.00"},  // 16th digit 2
      {1.004999999999992, 10, 2, "      1.00"},  // 16th digit 1
      {8.99499999999999, 10, 2, "      8.99"},   // 16th digit 0
      {8.99499999999998, 10, 2, "      8.99"},   // a 7 before the 16th digit
      {8.994999999999996, 10, 2, "      9.00"},  // 16th digit 5
      // The intermediate values of the money truncation.
      {41.22921 - 0.00499, 18, 2, "             41.22"},
      {12.34 - 0.00499, 18, 2, "             12.34"},
      {4.999 - 0.00499, 18, 2, "              4.99"},
      {8.995 - 0.00499, 18, 2, "              8.99"},
      {1.2399 - 0.00499, 18, 2, "              1.23"},
      {1.23999 - 0.00499, 18, 2, "              1.24"},
      {4.99999 - 0.00499, 18, 2, "              5.00"},
      {0.004 - 0.00499, 18, 2, "              0.00"},  // rounds to zero: no sign
      {-12.34 - 0.00499, 18, 2, "            -12.34"},
      {-1.234 - 0.00499, 18, 2, "             -1.24"},
      {-1.230001 - 0.00499, 18, 2, "             -1.23"},
      {-0.001 - 0.00499, 18, 2, "             -0.01"},
      // Sign right before the first digit, "0." below 1.
      {-0.5, 10, 2, "     -0.50"},
      {-0.005, 10, 2, "     -0.01"},
      {-0.004, 10, 2, "      0.00"},
      {0.0, 10, 2, "      0.00"},
      {-0.0, 10, 0, "         0"},
      // Rates as the preview labels them, page numbers.
      {25.5, 6, 2, " 25.50"},
      {5, 6, 2, "  5.00"},
      {100, 6, 2, "100.00"},
      {7, 3, 0, "  7"},
      {999, 3, 0, "999"},
      {1000, 3, 0, "***"},
      {-99, 3, 0, "-99"},
      {-100, 3, 0, "***"},
      // Width 18 with 2 decimals: 15 characters before the point, sign included.
      {999999999999999.0, 18, 2, "999999999999999.00"},
      {1e15, 18, 2, "******************"},
      {-99999999999999.99, 18, 2, "-99999999999999.98"},  // the double is ...99.984375
      {-1e14, 18, 2, "******************"},
      // At most 16 significant digits; later places are zeros.
      {123456789012345.67, 20, 2, "  123456789012345.70"},  // ...45.671875
      {999999999999999.9, 18, 2, "999999999999999.90"},     // ...99.875
      {1152921504606846976.0, 22, 0, "   1152921504606847000"},
      {0.1, 22, 20, "0.10000000000000000000"},
      {1.0 / 3, 22, 20, "0.33333333333333330000"},
      {2.0 / 3, 22, 20, "0.66666666666666660000"},
      {1e22, 25, 0, "  10000000000000000000000"},
      // Tiny and huge magnitudes.
      {1e-300, 10, 2, "      0.00"},
      {5e-324, 10, 2, "      0.00"},
      {1e300, 10, 0, "**********"},
      // Impossible layouts.
      {0.5, 3, 2, "***"},
      {1.0, 0, 0, ""},
      {1.0, 4, -1, "   1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str(c.x, c.width, c.decimals), c.text) << c.x << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(Str, NotANumberAndInfinitiesAreAsterisks) {
  EXPECT_EQ(str(std::numeric_limits<double>::quiet_NaN(), 6, 2), "******");
  EXPECT_EQ(str(std::numeric_limits<double>::infinity(), 4, 0), "****");
  EXPECT_EQ(str(-std::numeric_limits<double>::infinity(), 4, 0), "****");
}

TEST(Str, NumberUsesItsOwnWidthAndDecimals) {
  EXPECT_EQ(str(lb::Number{25, 6, 2}), " 25.00");  // a field of width 6, 2 decimals
  EXPECT_EQ(str(lb::Number{25, 3, 0}), " 25");
  EXPECT_EQ(str(lb::Number{3, 10, 0}), "         3");  // a computed value
  EXPECT_EQ(str(12.5), "        13");                  // default width 10, no decimals
}

TEST(Val, ReadsTheLeadingDecimal) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"             41.22", 41.22},
      {"-1.24", -1.24},
      {"  -0.01", -0.01},
      {"+5", 5},
      {".5", 0.5},
      {"7.", 7},
      {"12.3.4", 12.3},
      {"1,5", 1},
      {"12abc", 12},
      {"1e5", 1},
      {"\t5", 0},  // only blanks are skipped
      {"******************", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"-.", 0},
      {"9007199254740993", 9007199254740992.0},  // the nearest double, ties to even
      {"0.1000000000000000055511151231257827", 0.1},
      {"123456789012345.67", 123456789012345.67},
  };
  for (const auto& c : cases) EXPECT_EQ(val(c.text), c.value) << '"' << c.text << '"';
}

TEST(Val, NegativeZeroReadsAsZero) {
  EXPECT_FALSE(std::signbit(val("-0.00")));
  EXPECT_FALSE(std::signbit(val("             -0.00")));
}

}  // namespace
}  // namespace lb::text
