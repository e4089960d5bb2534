// Calendar dates as Julian day numbers, DTOC and TIME.
#include <cstdio>
#include <string>

#include "runtime/text/format.h"

namespace lb::text {
namespace {

bool leap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12, as it indexes the table; date_from_ymd tests the month first, and its ||
// chain stops before this call when the month is out of range.
int days_in_month(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && leap(y)) ? 29 : kDays[m - 1];
}

// token must be in lower case, since only s is folded, and `at` must not lie past the end of s, or
// the subtraction wraps around.
bool starts_with_ci(std::string_view s, size_t at, std::string_view token) {
  if (s.size() - at < token.size()) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    char c = s[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != token[i]) return false;
  }
  return true;
}

void put_number(std::string& out, long long v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*lld", digits, v);
  std::string_view text(buf);
  // The width given to snprintf only pads, so a longer number is cut here: 7 with two digits gives
  // 07, 12024 with four gives 2024.
  out += text.substr(text.size() - static_cast<size_t>(digits));  // the low digits
}

}  // namespace

lb::Date date_from_ymd(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
    return lb::Date{};
  }
  // Fliegel and Van Flandern, proleptic Gregorian calendar.
  const long long a = (14 - month) / 12;
  // The year is counted from March, so January and February become months 10 and 11 of the year
  // before and the leap day comes last. 2000-01-01 gives a = 1, y = 6799, m = 10 and the day
  // number 2451545.
  const long long y = year + 4800 - a;
  const long long m = month + 12 * a - 3;
  return lb::Date{day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045};
}

void ymd_from_date(lb::Date d, int& year, int& month, int& day) {
  if (d.julian <= 0) {
    year = month = day = 0;
    return;
  }
  const long long a = d.julian + 32044;
  // b counts centuries, e the years within the century and f the days since 1 March. Day number
  // 2451545 gives b = 67, e = 99, f = 306 and m = 10; m / 10 is then 1, which carries January into
  // the next year, 2000.
  const long long b = (4 * a + 3) / 146097;
  const long long c = a - 146097 * b / 4;
  const long long e = (4 * c + 3) / 1461;
  const long long f = c - 1461 * e / 4;
  const long long m = (5 * f + 2) / 153;
  day = static_cast<int>(f - (153 * m + 2) / 5 + 1);
  month = static_cast<int>(m + 3 - 12 * (m / 10));
  year = static_cast<int>(100 * b + e - 4800 + m / 10);
}

lb::Date date_from_tm(const std::tm& t) {
  return date_from_ymd(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

std::string dtoc(lb::Date d, std::string_view date_format) {
  int year = 0, month = 0, day = 0;
  ymd_from_date(d, year, month, day);
  const bool empty = d.julian <= 0;
  std::string out;
  out.reserve(date_format.size());
  size_t i = 0;
  while (i < date_format.size()) {
    int digits = 0;
    long long v = 0;
    // yyyy has to be tried before yy, which would also match and print 24 twice for 2024.
    if (starts_with_ci(date_format, i, "yyyy")) {
      digits = 4, v = year;
    } else if (starts_with_ci(date_format, i, "yy")) {
      digits = 2, v = year % 100;
    } else if (starts_with_ci(date_format, i, "mm")) {
      digits = 2, v = month;
    } else if (starts_with_ci(date_format, i, "dd")) {
      digits = 2, v = day;
    }
    if (digits == 0) {
      out.push_back(date_format[i++]);
      continue;
    }
    if (empty) {
      out.append(static_cast<size_t>(digits), ' ');
    } else {
      put_number(out, v, digits);
    }
    i += static_cast<size_t>(digits);
  }
  return out;
}

std::string time_text(const std::tm& t) {
  char buf[16];
  // The remainders keep each field short enough for buf.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
  return buf;
}

}  // namespace lb::text
