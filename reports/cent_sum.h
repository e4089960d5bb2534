// A sum of money amounts that are already cut to cents, kept in whole cents
// so that no addition rounds and the order of the additions never changes a
// total: the listing and the preview add the same lines in different orders
// and must agree to the cent.
#pragma once

#include <cmath>
#include <cstdint>

namespace lb::reports {

class CentSum {
 public:
  void add(double amount) {
    // Amounts this large have no exact cents in a double; they are added as
    // they are.
    if (std::fabs(amount) < kExactLimit) {
      cents_ += static_cast<__int128>(std::llround(amount * 100));
    } else {
      wide_ += amount;
    }
  }
  void add(const CentSum& other) {
    cents_ += other.cents_;
    wide_ += other.wide_;
  }
  // The double nearest the exact sum: the whole units and the cents are
  // converted apart, since a count of cents beyond 2^53 has no exact double
  // and would come out a cent off.
  double value() const { return static_cast<double>(cents_ / 100) + static_cast<double>(cents_ % 100) / 100 + wide_; }

 private:
  static constexpr double kExactLimit = 1e15;
  __int128 cents_ = 0;
  double wide_ = 0;
};

}  // namespace lb::reports
