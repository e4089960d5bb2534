// Time for the program: real time in a run, virtual time in tests.
#pragma once

#include <ctime>
#include <functional>

namespace lb::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a monotonic scale; only differences mean anything.
  virtual double monotonic() = 0;
  // The local calendar date and time of day.
  virtual std::tm local_now() = 0;
  // Lets the given number of seconds pass.
  virtual void sleep(double seconds) = 0;
};

class RealClock : public Clock {
 public:
  double monotonic() override;
  std::tm local_now() override;
  void sleep(double seconds) override;
};

// A clock that only moves when told to: sleep() and advance() move it at once.
class VirtualClock : public Clock {
 public:
  // Starts at the given local date and time (default 2026-12-20 14:05:00).
  explicit VirtualClock(int year = 2026, int month = 12, int day = 20, int hour = 14, int minute = 5, int second = 0);
  double monotonic() override {
    if (on_read) on_read();
    return now_;
  }
  std::tm local_now() override;
  void sleep(double seconds) override { advance(seconds); }
  void advance(double seconds) {
    if (seconds > 0) now_ += seconds;
  }
  // For tests: runs at every reading of the clock (monotonic, local_now),
  // so that time can pass, or a signal come, while the program works.
  std::function<void()> on_read;

 private:
  std::tm start_{};
  double now_ = 0.0;
};

}  // namespace lb::platform
