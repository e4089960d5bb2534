#include "data/money.h"

#include <cmath>
#include <string>

#include "runtime/text/format.h"

namespace lb::data {
namespace {

// Wide enough for the integer digits of any double and its decimals.
constexpr int kWideText = 330;

// 10^0 .. 10^22: every one of them is a double exactly, so the table holds
// the same values 10^DECIMAIS has in double precision.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxTablePower = 22;

double power_of_ten(int n) {
  if (n >= 0 && n <= kMaxTablePower) return kPow10[n];
  return std::pow(10.0, n);
}

// The quick path takes scaled amounts t = |NUMERO - VALTRUNC| * 10^DECIMAIS
// below this, so that the rounded place is one of the first 16 significant
// digits (t < 10^15) even after the product's rounding, and below 2^52,
// where adding 2^52 rounds to a whole number.
constexpr double kQuickLimit = 9e14;

// How near a half-integer, relative to t, the quick path leaves the decision
// to the text conversion. Two things separate the computed product t from
// the exact decimal value of the stored amount times 10^DECIMAIS:
//   - the product's own rounding, at most 2^-53 * t;
//   - the conversion's rule that a next digit 4 followed by 9s up to the 16th
//     significant digit counts as 5, which raises fractions of t in
//     [0.5 - 10^(n-16), 0.5), n being the next digit's significant index;
//     as t >= 10^(n-2), that band is narrower than 10^-14 * t.
// Together less than 1.002e-14 * t; the margin is twice that (a larger one
// would send ordinary cents of large amounts the slow way). Outside it
// the exact value lies on the same side of the same half-integer as t and
// clear of the band, so rounding t half away from zero gives the digits the
// conversion would write.
constexpr double kHalfMargin = 2e-14;

constexpr double kTwoTo52 = 4503599627370496.0;

}  // namespace

bool truncar_quick(double NUMERO, int TAMANHO, int DECIMAIS, double& out) {
  if (TAMANHO < 1 || DECIMAIS < 0 || DECIMAIS > kMaxTablePower) return false;
  const double scale = kPow10[DECIMAIS];
  const double VALTRUNC = 0.499 / scale;
  const double amount = NUMERO - VALTRUNC;
  const double t = std::fabs(amount * scale);
  if (!(t < kQuickLimit)) return false;  // NaN too
  // The integer nearest to t: adding 2^52 leaves no fraction bits, so the sum
  // is rounded to an integer, and taking 2^52 away again is exact.
  const double nearest = (t + kTwoTo52) - kTwoTo52;
  // Both differences are exact (Sterbenz), or at worst rounded monotonically
  // where they are far above the margin.
  if (0.5 - std::fabs(t - nearest) <= t * kHalfMargin) return false;
  // Away from the half-integers, the nearest integer is t rounded half away
  // from zero: the digits the text would hold. Below 2^53, so exact.
  if (nearest == 0) {
    out = 0;  // a value that rounds to zero has no sign
    return true;
  }
  // The text holds nearest / 10^DECIMAIS exactly; VAL gives the double nearest
  // to it, which is what one correctly rounded division of the two exact
  // doubles gives. A minus sign negates, and nearest rounding is symmetric.
  const double v = nearest / scale;
  out = amount < 0 ? -v : v;
  return true;
}

double truncar_by_text(double NUMERO, int TAMANHO, int DECIMAIS) {
  const double VALTRUNC = 0.499 / power_of_ten(DECIMAIS);
  const double amount = NUMERO - VALTRUNC;
  std::string CARACT = lb::text::str(amount, TAMANHO, DECIMAIS);
  if (!CARACT.empty() && CARACT[0] == '*' && std::isfinite(amount)) {
    // Too wide for the text: the asterisks would read back as 0 and the amount
    // would vanish from every total, so the cut is made in a wider text.
    CARACT = lb::text::str(amount, kWideText + (DECIMAIS > 0 ? DECIMAIS : 0), DECIMAIS);
  }
  return lb::text::val(CARACT);
}

double TRUNCAR(double NUMERO, int TAMANHO, int DECIMAIS) {
  double result = 0;
  if (truncar_quick(NUMERO, TAMANHO, DECIMAIS, result)) return result;
  return truncar_by_text(NUMERO, TAMANHO, DECIMAIS);
}

LineTotal line_total(double VALOR, double QUANTIDADE, double BDIN) {
  LineTotal t;
  t.sem_bdi = TRUNCAR(VALOR * QUANTIDADE, 18, 2);
  t.bdi = TRUNCAR((t.sem_bdi * BDIN) / 100, 18, 2);
  t.total = t.sem_bdi + t.bdi;
  return t;
}

}  // namespace lb::data
