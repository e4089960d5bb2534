// Test reference for STR: the exact decimal value of a double, expanded with
// big-integer arithmetic, and the rounding rules of STR applied to that digit
// string. Deliberately independent of the production digit code.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LB_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define LB_SANITIZED 1
#endif
#endif

namespace lb::text::reference {

// Cases per property: LUMBRAVE_PROPERTY_CASES overrides; sanitizer builds run
// a twentieth.
inline long case_count(long normal) {
  if (const char* env = std::getenv("LUMBRAVE_PROPERTY_CASES")) return std::atol(env);
#ifdef LB_SANITIZED
  return normal / 20;
#else
  return normal;
#endif
}

// The exact decimal value of |x| as integer digits and fraction digits.
struct ExactDecimal {
  std::string integer;   // may hold leading zeros
  std::string fraction;  // exact, may be empty
};

inline constexpr uint32_t kLimb = 1000000000;

inline void multiply(std::vector<uint32_t>& n, uint32_t k) {
  uint64_t carry = 0;
  for (auto& limb : n) {
    const uint64_t v = static_cast<uint64_t>(limb) * k + carry;
    limb = static_cast<uint32_t>(v % kLimb);
    carry = v / kLimb;
  }
  while (carry) {
    n.push_back(static_cast<uint32_t>(carry % kLimb));
    carry /= kLimb;
  }
}

inline std::string to_decimal(const std::vector<uint32_t>& n) {
  std::string s = std::to_string(n.back());
  char buf[16];
  for (size_t i = n.size() - 1; i-- > 0;) {
    std::snprintf(buf, sizeof buf, "%09u", n[i]);
    s += buf;
  }
  return s;
}

inline ExactDecimal exact_decimal(double x) {
  const uint64_t bits = std::bit_cast<uint64_t>(x);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((1ULL << 52) - 1);
  int q = 0;
  if (biased == 0) {
    q = -1074;
  } else {
    m |= 1ULL << 52;
    q = biased - 1075;
  }
  std::vector<uint32_t> n{static_cast<uint32_t>(m % kLimb), static_cast<uint32_t>(m / kLimb % kLimb),
                          static_cast<uint32_t>(m / kLimb / kLimb)};
  while (n.size() > 1 && n.back() == 0) n.pop_back();
  ExactDecimal e;
  if (q >= 0) {
    for (; q >= 29; q -= 29) multiply(n, 1u << 29);
    if (q > 0) multiply(n, 1u << q);
    e.integer = to_decimal(n);
    return e;
  }
  // m * 2^q = m * 5^-q / 10^-q
  int k = -q;
  for (; k >= 13; k -= 13) multiply(n, 1220703125u);  // 5^13
  uint32_t rest = 1;
  for (; k > 0; --k) rest *= 5;
  multiply(n, rest);
  std::string digits = to_decimal(n);
  const size_t places = static_cast<size_t>(-q);
  if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
  e.integer = digits.substr(0, digits.size() - places);
  e.fraction = digits.substr(digits.size() - places);
  return e;
}

// STR by the rules, on the digit string.
inline std::string reference_str(double x, int width, int decimals) {
  if (!std::isfinite(x)) return std::string(static_cast<size_t>(width), '*');
  const ExactDecimal e = exact_decimal(x);
  std::string s = e.integer + e.fraction;
  const int point = static_cast<int>(e.integer.size());  // digits before the point
  const int last = point + decimals - 1;                 // index of the last kept place
  while (static_cast<int>(s.size()) < last + 20) s.push_back('0');
  const size_t first = s.find_first_not_of('0');
  std::string kept;  // digits up to and including index `last`
  if (first != std::string::npos && static_cast<int>(first) <= last + 1) {
    const int f = static_cast<int>(first);
    const int sixteenth = f + 15;
    int cut = last;  // round at the last place, or at the 16th significant digit
    if (last + 1 > sixteenth) cut = sixteenth;
    const char next = s[cut + 1];
    bool up = next >= '5';
    if (cut == last && next == '4' && cut + 1 <= sixteenth) {
      bool nines = true;
      for (int i = cut + 2; i < sixteenth; ++i) nines = nines && s[i] == '9';
      up = nines && (cut + 1 == sixteenth || s[sixteenth] >= '2');
    }
    kept = s.substr(0, static_cast<size_t>(cut + 1));
    if (up) {
      int i = cut;
      while (i >= 0 && kept[i] == '9') kept[i--] = '0';
      if (i >= 0) {
        ++kept[i];
      } else {
        kept.insert(0, 1, '1');
      }
    }
    kept.append(static_cast<size_t>(last - cut), '0');
  } else {
    kept.assign(static_cast<size_t>(last + 1), '0');
  }
  const int int_len = static_cast<int>(kept.size()) - decimals;
  std::string integer = kept.substr(0, static_cast<size_t>(int_len));
  const std::string fraction = kept.substr(static_cast<size_t>(int_len));
  integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
  if (integer.empty()) integer.assign(1, '0');
  const bool zero = kept.find_first_not_of('0') == std::string::npos;
  std::string text = (x < 0 && !zero ? "-" : "") + integer + (decimals > 0 ? "." + fraction : "");
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

// Doubles around cents, half-cents and the money truncation's boundaries,
// a few ULPs apart, and doubles of every magnitude.
class Doubles {
 public:
  explicit Doubles(uint64_t seed) : rng_(seed) {}

  double near_cents() {
    const int64_t cents = static_cast<int64_t>(rng_() % 20000000000ULL) - 10000000000LL;
    static constexpr double kOffsets[] = {0, 0.005, 0.00499, 0.00999, 0.0099, 0.00001, 0.001, 0.004, 0.009};
    double x = static_cast<double>(cents) / 100 + kOffsets[rng_() % std::size(kOffsets)];
    if (rng_() % 4 == 0) x = static_cast<double>(cents) / 1000;  // three decimals, as 8.995
    return nudge(x);
  }

  double any_magnitude() {
    const double mantissa = 1.0 + static_cast<double>(rng_() >> 11) / 9007199254740992.0;
    const int exponent = static_cast<int>(rng_() % 140) - 70;  // about 1e-21 .. 1e21
    const double x = std::ldexp(mantissa, exponent);
    return rng_() % 2 ? x : -x;
  }

  double any_bits() {
    double x = 0;
    do {
      x = std::bit_cast<double>(rng_());
    } while (!std::isfinite(x));
    return x;
  }

  int below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

 private:
  double nudge(double x) {
    const int ulps = static_cast<int>(rng_() % 9) - 4;
    for (int i = 0; i < ulps; ++i) x = std::nextafter(x, INFINITY);
    for (int i = 0; i > ulps; --i) x = std::nextafter(x, -INFINITY);
    return x;
  }

  std::mt19937_64 rng_;
};

}  // namespace lb::text::reference
