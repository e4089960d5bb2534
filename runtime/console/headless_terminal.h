// The terminal of tests: keys come from a script, time is virtual, and the
// screen model stays open to assertions.
#pragma once

#include <deque>
#include <string_view>

#include "runtime/console/terminal.h"
#include "runtime/platform/clock.h"

namespace lb::console {

// Thrown by read_key() when the script has no key left: the run unwinds to the test.
// A stop (push_stop, request_stop) takes precedence: after it read_key()
// returns keys::kHangup, as the real terminal does. Not a std::exception, so
// that the run's handling of unexpected failures lets it through.
struct ScriptExhausted {
  const char* what() const noexcept { return "key script exhausted"; }
};

class HeadlessTerminal : public Terminal {
 public:
  explicit HeadlessTerminal(platform::VirtualClock& clock, bool color = true) : clock_(clock), color_(color) {}

  // Queues a key that arrives `after` seconds of waiting after the previous one.
  void push(int key, double after = 0.0) { script_.push_back({after, key}); }
  // Queues a stop signal (SIGINT, SIGTERM, SIGHUP) that arrives `after`
  // seconds of waiting after the previous key: from then on the program sees
  // the stop as it would on the real terminal.
  void push_stop(int signal, double after = 0.0) { script_.push_back({after, 0, signal}); }
  // A stop signal arriving now, while the program works between waits.
  void request_stop(int signal) { stop_ = signal; }
  int stop_requested() const override { return stop_; }
  void clear_stop() override { stop_ = 0; }
  // Queues every byte of a code page 437 text as a key.
  void type(std::string_view text) {
    for (char c : text) push(static_cast<unsigned char>(c));
  }
  size_t pending() const { return script_.size(); }

  void present(const Screen& screen) override {
    shown_ = screen;
    ++frames_;
  }
  std::optional<int> read_key(double timeout) override;
  bool is_color() const override { return color_; }
  void suspend() override { ++suspends_; }
  void resume() override {}

  // The screen as last presented.
  const Screen& shown() const { return shown_; }
  int frames() const { return frames_; }
  int suspends() const { return suspends_; }

 private:
  struct Step {
    double after;
    int key;
    int signal = 0;  // a stop signal instead of a key
  };
  platform::VirtualClock& clock_;
  bool color_;
  std::deque<Step> script_;
  Screen shown_;
  int frames_ = 0;
  int suspends_ = 0;
  int stop_ = 0;
};

}  // namespace lb::console
