// The real terminal: our own ANSI writer and key decoder on termios, through
// /dev/tty. The 80x25 canvas is anchored in a larger terminal; a smaller one
// shows a one-line notice until it is resized. The terminal is restored on
// every exit path.
#pragma once

#include <memory>
#include <string>

#include "runtime/console/terminal.h"
#include "runtime/platform/clock.h"

namespace lb::console {

class TtyTerminal : public Terminal {
 public:
  // Opens /dev/tty, enters raw mode and the alternate screen, installs the
  // restoring signal handlers. nullptr with a message in `error` when there
  // is no terminal to use.
  static std::unique_ptr<TtyTerminal> open(platform::Clock& clock, std::string& error);
  ~TtyTerminal() override;

  void present(const Screen& screen) override;
  std::optional<int> read_key(double timeout) override;
  bool is_color() const override;
  void suspend() override;
  void resume() override;

  // Puts the terminal back as it was found (idempotent, async-signal-safe).
  static void restore_now();

 private:
  TtyTerminal() = default;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lb::console
