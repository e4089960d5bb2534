// A terminal back end: renders the screen model and delivers key codes.
#pragma once

#include <optional>

#include "runtime/console/screen.h"

namespace lb::console {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows the screen model (a back end may send only what changed).
  virtual void present(const Screen& screen) = 0;
  // Waits for one key for up to `timeout` seconds (a negative timeout waits
  // for ever) and returns its key code (runtime/keys/key_codes.h), or nothing
  // when the time ran out.
  virtual std::optional<int> read_key(double timeout) = 0;
  // True when the terminal shows colours (what ISCOLOR reports).
  virtual bool is_color() const = 0;
  // Gives the terminal back to the system while a child program runs
  // (resume() re-enters and repaints in full).
  virtual void suspend() {}
  virtual void resume() {}
};

}  // namespace lb::console
