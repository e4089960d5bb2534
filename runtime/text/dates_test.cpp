/*
 * Checks the date functions against two fixed day numbers, then against each other, and compares
 * printed dates and times with literal texts. The round trip relies on date_from_ymd giving day
 * number 0 for an impossible day, which the first test samples, so it can simply try 31 days in
 * every month.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "runtime/text/format.h"

namespace lb::text {
namespace {

TEST(Dates, JulianDayNumbers) {
  EXPECT_EQ(date_from_ymd(2000, 1, 1).julian, 2451545);
  EXPECT_EQ(date_from_ymd(1970, 1, 1).julian, 2440588);
  EXPECT_EQ(date_from_ymd(2024, 2, 29).julian, date_from_ymd(2024, 3, 1).julian - 1);
  const struct {
    int y, m, d;
  } impossible[] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {2024, 0, 1}, {2024, 1, 0}, {0, 1, 1}};
  for (const auto& c : impossible) EXPECT_EQ(date_from_ymd(c.y, c.m, c.d).julian, 0) << c.y << "-" << c.m << "-" << c.d;
}

// The range holds 1900 and 2100, which are not leap years, and 2000, which is.
TEST(Dates, EveryDayRoundTrips) {
  const int64_t first = date_from_ymd(1899, 12, 1).julian;
  const int64_t last = date_from_ymd(2101, 1, 31).julian;
  int64_t expected = first;
  for (int y = 1899; y <= 2101; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 31; ++d) {
        const lb::Date date = date_from_ymd(y, m, d);
        // Skips days such as 31 April, and the parts of 1899 and 2101 outside the range.
        if (date.julian == 0 || date.julian < first || date.julian > last) continue;
        ASSERT_EQ(date.julian, expected) << y << "-" << m << "-" << d;  // consecutive, no gaps
        int yy = 0, mm = 0, dd = 0;
        ymd_from_date(date, yy, mm, dd);
        ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
        ++expected;
      }
    }
  }
  // Fails when valid days at the end of the range were taken as impossible, which the check inside
  // the loop cannot notice.
  EXPECT_EQ(expected, last + 1);
}

TEST(Dates, Dtoc) {
  const lb::Date d = date_from_ymd(2024, 3, 7);
  const struct {
    lb::Date date;
    const char* format;
    const char* text;
  } cases[] = {
      {d, "dd/mm/yy", "07/03/24"},
      {d, "dd/mm/yyyy", "07/03/2024"},
      {d, "mm/dd/yy", "03/07/24"},
      {d, "DD.MM.YYYY", "07.03.2024"},
      {date_from_ymd(2005, 12, 31), "dd/mm/yy", "31/12/05"},
      {lb::Date{}, "dd/mm/yy", "  /  /  "},
      {lb::Date{}, "dd/mm/yyyy", "  /  /    "},
  };
  for (const auto& c : cases) EXPECT_EQ(dtoc(c.date, c.format), c.text) << c.format;
}

TEST(Dates, FromLocalTimeAndTimeText) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so these fields mean March 2024.
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(date_from_tm(t).julian, date_from_ymd(2024, 3, 7).julian);
  EXPECT_EQ(time_text(t), "09:05:03");
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 59;
  EXPECT_EQ(time_text(t), "23:59:59");
}

}  // namespace
}  // namespace lb::text
