#include "runtime/text/decimal_digits.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lb::text {
namespace {

using u128 = unsigned __int128;

constexpr uint64_t kPow10[20] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL,
                                 10000000000000000000ULL};
constexpr uint64_t kLow17 = kPow10[16];   // smallest 17-digit number
constexpr uint64_t kHigh17 = kPow10[17];  // smallest 18-digit number

constexpr auto kPow10Wide = [] {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

u128 pow10_wide(int n) {
  return kPow10Wide[static_cast<size_t>(n)];
}  // n in 0..38

// floor(m * 2^q * 10^s) when it can be computed in 128 bits, else false.
bool scaled_floor(uint64_t m, int q, int s, u128& out) {
  if (s >= 0) {
    if (s > 22) return false;  // m < 2^53 and 10^22 < 2^74 keep the product in 127 bits
    u128 p = static_cast<u128>(m) * pow10_wide(s);
    if (q >= 0) {
      if (q > 60 || (p >> (127 - q)) != 0) return false;
      out = p << q;
    } else {
      out = (-q >= 128) ? 0 : (p >> -q);
    }
    return true;
  }
  // s < 0: x >= 10^17 > 2^53 is an integer, so q >= 0.
  if (q < 0 || q > 74 || -s > 38) return false;
  out = (static_cast<u128>(m) << q) / pow10_wide(-s);
  return true;
}

// Slow exact path: glibc prints the exact binary value at any precision.
LeadingDigits leading_digits_printf(double x) {
  char buf[900];
  std::snprintf(buf, sizeof buf, "%.800e", std::fabs(x));
  LeadingDigits r;
  uint64_t d = static_cast<uint64_t>(buf[0] - '0');
  for (int i = 2; i < 18; ++i) d = d * 10 + static_cast<uint64_t>(buf[i] - '0');
  r.digits = d;
  const char* e = std::strchr(buf, 'e');
  r.exponent = std::atoi(e + 1);
  return r;
}

}  // namespace

LeadingDigits leading_digits(double x) {
  // x = m * 2^q with m < 2^53 and x in [2^(b-1), 2^b).
  const uint64_t bits = std::bit_cast<uint64_t>(x) & ~(1ULL << 63);
  const int biased = static_cast<int>(bits >> 52);
  const uint64_t fraction = bits & ((1ULL << 52) - 1);
  uint64_t m = 0;
  int q = 0, b = 0;
  if (biased != 0) {
    m = fraction | (1ULL << 52);
    q = biased - 1075;
    b = q + 53;
  } else {  // subnormal
    m = fraction;
    q = -1074;
    b = q + 64 - std::countl_zero(m);
  }
  // log10(x) lies in [(b-1)*log10(2), b*log10(2)); start one below at most.
  int e = static_cast<int>(std::floor((b - 1) * 0.30102999566398119521));
  u128 d = 0;
  if (!scaled_floor(m, q, 16 - e, d)) return leading_digits_printf(x);
  while (d >= kHigh17) {  // floor(floor(y) / 10) == floor(y / 10)
    d = (d >> 64) == 0 ? static_cast<u128>(static_cast<uint64_t>(d) / 10) : d / 10;
    ++e;
  }
  if (d < kLow17) {  // the estimate was one too high: recompute with a digit more
    --e;
    if (!scaled_floor(m, q, 16 - e, d) || d < kLow17 || d >= kHigh17) return leading_digits_printf(x);
  }
  return LeadingDigits{static_cast<uint64_t>(d), e};
}

RoundedDecimal round_decimal(double x, int decimals) {
  RoundedDecimal r;
  if (!std::isfinite(x)) {
    r.finite = false;
    return r;
  }
  if (decimals < 0) decimals = 0;
  r.exponent = -decimals;
  if (x == 0) return r;
  const LeadingDigits lead = leading_digits(x);
  // Significant index (1-based) of the next digit, the first dropped place.
  const long long n = static_cast<long long>(lead.exponent) + decimals + 2;
  if (n <= 0) return r;  // below a tenth of the last place: rounds to zero
  const int deciding = n < 17 ? static_cast<int>(n) : 17;
  auto digit_at = [&](int index) {  // 1-based significant index, 1..17
    return static_cast<int>((lead.digits / kPow10[17 - index]) % 10);
  };
  uint64_t kept = lead.digits / kPow10[18 - deciding];  // the first deciding-1 digits
  const int next = digit_at(deciding);
  bool up = next >= 5;
  if (next == 4 && deciding <= 16) {
    bool nines = true;
    for (int i = deciding + 1; i <= 15 && nines; ++i) nines = digit_at(i) == 9;
    up = nines && (deciding == 16 || digit_at(16) >= 2);
  }
  if (up) ++kept;
  if (kept == 0) return r;
  r.mantissa = kept;
  r.exponent = lead.exponent - deciding + 2;
  r.negative = x < 0;
  return r;
}

}  // namespace lb::text
