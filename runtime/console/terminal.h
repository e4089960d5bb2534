// A terminal back end: renders the screen model and, as the keyboard's key
// source, delivers key codes.
#pragma once

#include "runtime/console/screen.h"
#include "runtime/keys/key_source.h"

namespace lb::console {

class Terminal : public keys::KeySource {
 public:
  virtual ~Terminal() = default;

  // Shows the screen model (a back end may send only what changed).
  virtual void present(const Screen& screen) = 0;
  // True when the terminal shows colours (what ISCOLOR reports).
  virtual bool is_color() const = 0;
  // Gives the terminal back to the system while a child program runs
  // (resume() re-enters and repaints in full).
  virtual void suspend() {}
  virtual void resume() {}
};

}  // namespace lb::console
