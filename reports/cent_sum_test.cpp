#include "reports/cent_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace lb::reports {
namespace {

// The same amounts in any order give the same total, the exact sum of
// their cents; plain double additions drift with the order.
TEST(CentSum, OrderOfAdditionsNeverChangesTheTotal) {
  std::mt19937_64 rng(5);
  std::vector<double> amounts;
  for (int i = 0; i < 200000; ++i) amounts.push_back(static_cast<double>(rng() % 100000000000ULL) / 100);
  CentSum forwards, backwards;
  for (double a : amounts) forwards.add(a);
  std::reverse(amounts.begin(), amounts.end());
  for (double a : amounts) backwards.add(a);
  EXPECT_EQ(forwards.value(), backwards.value());

  CentSum tenths;
  for (int i = 0; i < 10; ++i) tenths.add(0.1);
  EXPECT_EQ(tenths.value(), 1.0);
  CentSum mixed;
  mixed.add(-12.34);
  mixed.add(2e15);  // beyond exact cents: added as it is
  mixed.add(12.34);
  EXPECT_EQ(mixed.value(), 2e15);
}

// A total of more than 2^53 cents is still the double nearest its exact
// value, so that it prints with the right last cent.
TEST(CentSum, TotalsBeyondTwoToTheFiftyThirdCentsKeepTheirLastCent) {
  const struct {
    std::vector<double> amounts;
    double total;
  } cases[] = {
      {{1e13, 1e13, 1e13, 1e13, 1e13, 1e13, 1e13, 1e13, 1e13, 8336580340729.91}, 98336580340729.91},
      {{-5e13, -5e13, -0.03}, -100000000000000.03},
      {{45035996273704.97, 45035996273704.98}, 90071992547409.95},
  };
  for (const auto& c : cases) {
    CentSum sum;
    for (double a : c.amounts) sum.add(a);
    EXPECT_EQ(sum.value(), c.total) << c.amounts.size() << " amounts";
  }
}

}  // namespace
}  // namespace lb::reports
