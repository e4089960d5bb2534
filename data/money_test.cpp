#include "data/money.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "runtime/text/testing/reference_str.h"

namespace lb::data {
namespace {

namespace ref = lb::text::reference;

TEST(Truncar, WorkedExamples) {
  const struct {
    double x, result;
  } cases[] = {
      {41.22921, 41.22},
      {12.34, 12.34},
      {4.999, 4.99},
      {8.995, 8.99},
      {1.2399, 1.23},
      {1.23999, 1.24},
      {4.99999, 5.00},
      {0.004, 0},
      {-12.34, -12.34},
      {-1.234, -1.24},
      {-1.230001, -1.23},
      {-0.001, -0.01},
      {0.00999, 0.01},
      {0.00998, 0},
      {0, 0},
      {99999999999999.99, 99999999999999.98},  // the nearest double is ...99.984375
  };
  // Bit patterns, so that a zero with a sign would show.
  for (const auto& c : cases)
    EXPECT_EQ(std::bit_cast<uint64_t>(TRUNCAR(c.x, 18, 2)), std::bit_cast<uint64_t>(c.result)) << c.x;
}

// An amount too wide for the 18-character text would come back as 0 and drop
// out of every total; it keeps its value instead (16 significant digits).
TEST(Truncar, AmountsTooWideForTheTextKeepTheirValue) {
  EXPECT_EQ(TRUNCAR(1e15, 18, 2), 1e15);
  EXPECT_EQ(TRUNCAR(-1e14, 18, 2), -1e14);
  EXPECT_EQ(TRUNCAR(1234567890123456.0, 18, 2), 1234567890123456.0);
  EXPECT_EQ(TRUNCAR(1e300, 18, 2), 1e300);
  EXPECT_EQ(TRUNCAR(12.349, 4, 2), 12.34);  // a text narrower than the amount
  EXPECT_EQ(TRUNCAR(std::nan(""), 18, 2), 0);
}

TEST(Truncar, OtherDecimals) {
  EXPECT_EQ(TRUNCAR(12.3456, 18, 3), 12.345);
  EXPECT_EQ(TRUNCAR(12.9, 18, 0), 12);
  EXPECT_EQ(TRUNCAR(12.9995, 18, 0), 13);  // within the tolerance band
}

TEST(LineTotal, Rule) {
  const struct {
    double valor, quantidade, bdin;
    double sem_bdi, bdi, total;
  } cases[] = {
      {12.34, 7.5, 25.38, 92.55, 23.48, 116.03},  // 92.55 * 25.38 / 100 = 23.48919
      {99.99, 1, 0.01, 99.99, 0.01, 100.00},      // 0.009999 lies in the tolerance band
      {12.34, 0, 25.38, 0, 0, 0},
      {0, 7.5, 25.38, 0, 0, 0},
      {12.34, 7.5, 0, 92.55, 0, 92.55},
      {1.999, 3, 10, 5.99, 0.59, 6.58},  // 5.997 is cut, then 0.599
      {-12.34, 7.5, 25.38, -92.55, -23.49, -116.04},
  };
  for (const auto& c : cases) {
    const LineTotal t = line_total(c.valor, c.quantidade, c.bdin);
    EXPECT_EQ(t.sem_bdi, c.sem_bdi) << c.valor << " x " << c.quantidade;
    EXPECT_EQ(t.bdi, c.bdi) << c.valor << " x " << c.quantidade << " @ " << c.bdin;
    EXPECT_EQ(t.total, c.sem_bdi + c.bdi);
    EXPECT_NEAR(t.total, c.total, 1e-9);
  }
}

// TRUNCAR of random doubles near cents and the rule's boundaries against STR
// of the exact reference read back with strtod.
TEST(TruncarProperty, MatchesExactDecimalReference) {
  ref::Doubles doubles(42);
  const long n = ref::case_count(1000000);
  long failures = 0, quick = 0;
  const double valtrunc = 0.499 / 100;
  for (long i = 0; i < n && failures < 10; ++i) {
    const double x = i % 16 ? doubles.near_cents() : doubles.any_magnitude();
    double unused = 0;
    if (truncar_quick(x, 18, 2, unused)) ++quick;
    std::string text = ref::reference_str(x - valtrunc, 18, 2);
    if (text[0] == '*') text = ref::reference_str(x - valtrunc, 400, 2);
    double want = std::strtod(text.c_str(), nullptr);
    if (want == 0) want = 0;  // no negative zero
    const double got = TRUNCAR(x, 18, 2);
    if (got != want || std::signbit(got) != std::signbit(want)) {
      ++failures;
      ADD_FAILURE() << "TRUNCAR(" << std::hexfloat << x << std::defaultfloat << ") = " << got << ", reference " << want;
    }
  }
  // The inputs crowd the boundaries: both ways must have had their share.
  EXPECT_GT(quick, n / 4);
  EXPECT_LT(quick, n - n / 20);
}

bool same_bits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// Amounts a few ULPs from a half-unit of the last place (after the move by
// VALTRUNC), beyond 16 significant digits, or not numbers at all are left to
// the text conversion; ordinary amounts are not.
TEST(TruncarQuick, LeavesBoundariesToTheText) {
  const struct {
    double x;
    int width, decimals;
    bool quick;
  } cases[] = {
      {92.55, 18, 2, true},
      {41.22921, 18, 2, true},
      {-1.234, 18, 2, true},
      {0.004, 18, 2, true},
      {123456789.12, 18, 2, true},
      {12.9, 18, 0, true},
      {1.23999, 18, 2, false},  // 1.23999 - 0.00499 = 1.235
      {0.00999, 18, 2, false},
      {std::nextafter(1.23999, 2.0), 18, 2, false},
      {std::nextafter(std::nextafter(1.23999, 0.0), 0.0), 18, 2, false},
      {12.999, 18, 0, false},
      {-1.23001, 18, 2, false},  // -1.235 after the move
      {1e13, 18, 2, false},      // the 16-digit limit is near
      {-1e13, 18, 2, false},
      {std::nan(""), 18, 2, false},
      {INFINITY, 18, 2, false},
      {12.34, 0, 2, false},  // an empty text reads as 0
      {12.34, 18, -1, false},
      {12.34, 18, 23, false},
  };
  for (const auto& c : cases) {
    double got = -7;
    const bool quick = truncar_quick(c.x, c.width, c.decimals, got);
    EXPECT_EQ(quick, c.quick) << c.x << " " << c.width << " " << c.decimals;
    if (quick) {
      EXPECT_TRUE(same_bits(got, truncar_by_text(c.x, c.width, c.decimals))) << c.x;
    }
  }
}

// Whenever the arithmetic answers, it gives the double the text conversion
// gives, sign of zero included: amounts as budget lines make them, amounts
// crowding cents and half-cents, and any magnitude with 0 to 6 decimals.
TEST(TruncarQuick, SameBitsAsTheTextConversion) {
  ref::Doubles doubles(2024);
  std::mt19937_64 rng(99);
  const long n = ref::case_count(3000000);
  long failures = 0, quick = 0;
  for (long i = 0; i < n && failures < 10; ++i) {
    double x = 0;
    int decimals = 2;
    switch (i % 4) {
      case 0: {  // a line's total without BDI and its BDI amount
        const double valor = static_cast<double>(rng() % 1000000000) / 100;
        const double quantidade = static_cast<double>(rng() % 10000000) / 100;
        const double bdin = static_cast<double>(rng() % 10001) / 100;
        x = i % 8 ? valor * quantidade : (TRUNCAR(valor * quantidade, 18, 2) * bdin) / 100;
        break;
      }
      case 1:
        x = doubles.any_magnitude();
        decimals = doubles.below(7);
        break;
      default:
        x = doubles.near_cents();
    }
    double got = 0;
    if (!truncar_quick(x, 18, decimals, got)) continue;
    ++quick;
    const double want = truncar_by_text(x, 18, decimals);
    if (!same_bits(got, want)) {
      ++failures;
      ADD_FAILURE() << std::hexfloat << x << std::defaultfloat << " with " << decimals << " decimals: " << got
                    << ", by text " << want;
    }
  }
  EXPECT_GT(quick, n / 2);
}

// In exact decimal terms the result is the largest whole cent not above
// amount + 0.00001, for amounts of either sign away from the boundaries.
TEST(TruncarProperty, LargestCentNotAboveAmountPlusTolerance) {
  std::mt19937_64 rng(7);
  const long n = ref::case_count(200000);
  for (long i = 0; i < n; ++i) {
    // amount = units * 10^-7, |amount| < 10^6
    const int64_t units = static_cast<int64_t>(rng() % 20000000000000ULL) - 10000000000000LL;
    const int64_t shifted = units + 100;  // + 0.00001
    if (shifted % 100000 == 0) continue;  // on a boundary the double decides
    int64_t cents = shifted / 100000;
    if (shifted < 0) --cents;  // floor
    char amount[48], expected[48];
    std::snprintf(amount, sizeof amount, "%s%lld.%07lld", units < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(units) / 10000000),
                  static_cast<long long>(std::llabs(units) % 10000000));
    std::snprintf(expected, sizeof expected, "%s%lld.%02lld", cents < 0 ? "-" : "",
                  static_cast<long long>(std::llabs(cents) / 100), static_cast<long long>(std::llabs(cents) % 100));
    const double want = std::strtod(expected, nullptr);
    ASSERT_EQ(TRUNCAR(std::strtod(amount, nullptr), 18, 2), want == 0 ? 0.0 : want) << amount;
  }
}

// The linetotal tool prints the three amounts of a line in the listing's
// 22-character template and refuses malformed arguments with status 2.
TEST(LineTotalTool, OutputAndExitStatus) {
  const std::string tool = std::string(LUMBRAVE_BINARY_DIR) + "/linetotal";
  if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "linetotal not built";
  const struct {
    const char* args;
    int status;
    const char* out;
  } cases[] = {
      {"12.34 7.5 25.38", 0, "                 92,55\n                 23,48\n                116,03\n"},
      {"-12.34 7.5 0", 0, "                -92,55\n                  0,00\n                -92,55\n"},
      {"12.34 7.5", 2, ""},
      {"1,5 2 3", 2, ""},
      {"1e5 2 3", 2, ""},
      {"12.3.4 2 3", 2, ""},
      {"- 2 3", 2, ""},
  };
  for (const auto& c : cases) {
    const std::string command = tool + " " + c.args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
    EXPECT_EQ(out, c.out) << c.args;
  }
}

}  // namespace
}  // namespace lb::data
