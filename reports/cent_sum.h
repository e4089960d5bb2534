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
    if (int64_t cents = 0; in_cents(amount, cents)) {
      cents_ += cents;
    } else {
      wide_ += amount;
    }
  }
  // The amount in whole cents, false when it is too large to have exact
  // cents in a double: such an amount is added as it is.
  static bool in_cents(double amount, int64_t& cents) {
    if (!(std::fabs(amount) < kExactLimit)) return false;
    cents = std::llround(amount * 100);
    return true;
  }
  // add() of an amount whose in_cents() gave `cents`.
  void add_cents(int64_t cents) { cents_ += cents; }
  void add(const CentSum& other) {
    cents_ += other.cents_;
    wide_ += other.wide_;
  }
  // The double nearest the exact sum: the whole units and the cents are
  // converted apart, since a count of cents beyond 2^53 has no exact double
  // and would come out a cent off.
  double value() const {
    auto units_and_cents = [&](auto cents) {
      return static_cast<double>(cents / 100) + static_cast<double>(cents % 100) / 100 + wide_;
    };
    // Most sums fit 64 bits, whose division is far cheaper than 128 bits'.
    if (cents_ >= INT64_MIN && cents_ <= INT64_MAX) return units_and_cents(static_cast<int64_t>(cents_));
    return units_and_cents(cents_);
  }

 private:
  static constexpr double kExactLimit = 1e15;
  __int128 cents_ = 0;
  double wide_ = 0;
};

}  // namespace lb::reports
