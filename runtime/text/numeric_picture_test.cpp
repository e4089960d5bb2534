#include "runtime/text/numeric_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "runtime/core/value.h"
#include "runtime/text/format.h"

namespace lb::text {
namespace {

const char* const kPictures[] = {
    "@E ###,###,###,###,###.##",
    "@E ##,###,###.##",
    "@E ###.##",
    "@E ###,###,###,###,###,###.##",
    "###,###.##",
    "@E ####",
    "@E .##",
    "@E #,###.####",
    "@Z ###.##",
    "999.99",
};

// The compiled picture must give TRANSFORM's text byte for byte, on the
// values that take the quick way and on those that do not.
TEST(NumericPicture, AgreesWithTransform) {
  std::mt19937_64 rng(7);
  std::vector<double> values = {0,       -0.0,        0.005,     -0.005, 0.004999999999,  1234.5, -1234.5, 999.995,
                                999.994, -999.995,    1e15,      -1e14,  123456789012.34, 0.125,  2.675,   1.005,
                                -0.001,  99999999.99, 100000000, 25.5,   -123.5,          NAN,    INFINITY};
  for (int i = 0; i < 20000; ++i) {
    const double cents = static_cast<double>(static_cast<int64_t>(rng() % 2000000000000ULL) - 400000000000LL);
    values.push_back(cents / 100);
    values.push_back(cents / 1000 + 0.0005);  // on the half of the second decimal
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 60)));
  }
  for (const char* picture : kPictures) {
    const NumericPicture compiled(picture);
    for (double v : values) {
      ASSERT_EQ(compiled(v), transform(Number{v, 10, 0}, picture)) << picture << " " << v;
    }
  }
}

}  // namespace
}  // namespace lb::text
