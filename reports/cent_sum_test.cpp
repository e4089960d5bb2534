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

}  // namespace
}  // namespace lb::reports
