// What the keyboard waits read from: a terminal back end that delivers key
// codes and reports a stop asked for from outside (a signal).
#pragma once

#include <optional>

namespace lb::keys {

class KeySource {
 public:
  virtual ~KeySource() = default;

  // Waits for one key for up to `timeout` seconds (a negative timeout waits
  // for ever) and returns its key code (key_codes.h), or nothing when the
  // time ran out. kHangup once the terminal hung up, reached end of input or
  // a stop was asked for; from then on every call returns kHangup at once.
  virtual std::optional<int> read_key(double timeout) = 0;
  // The number of the signal (SIGINT, SIGTERM, SIGHUP) that asked the
  // program to stop, or 0 when none did. Stays set until clear_stop().
  virtual int stop_requested() const { return 0; }
  // Forgets the stop once the program has acted on it, so that it can still
  // ask the user on its way out; a new stop signal sets it again.
  virtual void clear_stop() {}
};

}  // namespace lb::keys
