/*
 * Real time comes from the system's monotonic and calendar clocks, while virtual time is a fixed
 * start date plus the seconds counted in now_.
 */
#include "runtime/platform/clock.h"

#include <cmath>
#include <ctime>

namespace lb::platform {

double RealClock::monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::tm RealClock::local_now() {
  std::time_t t = std::time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

void RealClock::sleep(double seconds) {
  if (seconds <= 0) return;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
  // A signal ends nanosleep early with the unslept rest stored in ts, so the next round waits only
  // for that.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

VirtualClock::VirtualClock(int year, int month, int day, int hour, int minute, int second) {
  start_.tm_year = year - 1900;
  start_.tm_mon = month - 1;
  start_.tm_mday = day;
  start_.tm_hour = hour;
  start_.tm_min = minute;
  start_.tm_sec = second;
  start_.tm_isdst = 0;
}

std::tm VirtualClock::local_now() {
  if (on_read) on_read();
  std::tm t = start_;
  // With 3700 seconds passed, 14:05:00 becomes 15:06:40 once normalised; start_ itself stays
  // unchanged.
  t.tm_sec += static_cast<int>(now_);
  timegm(&t);  // normalises the fields without a time zone
  return t;
}

}  // namespace lb::platform
