// The real terminal: our own ANSI writer and key decoder on termios, through
// /dev/tty. The 80x25 canvas is centred in a larger terminal; a smaller one
// shows a one-line notice until it is resized. The terminal is restored on
// every exit path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/console/ansi_writer.h"
#include "runtime/console/terminal.h"
#include "runtime/platform/clock.h"

namespace lb::console {

// The colour mode for the environment: `no_color` is NO_COLOR's value and
// `term` is TERM's (nullptr when unset). NO_COLOR set to anything, or TERM
// unset, empty or "dumb", gives monochrome; TERM "linux" (or "linux-...")
// the Linux console mode; any other terminal 16 colours.
ColorMode detect_color_mode(const char* no_color, const char* term);

// True when the locale of the environment (LC_ALL, LC_CTYPE, LANG) encodes
// text as UTF-8. Leaves the program's own locale as it was.
bool locale_is_utf8();

// True when the terminal takes UTF-8: the locale encodes text as UTF-8, or
// its name says UTF-8 where that locale is not installed on the machine.
bool terminal_is_utf8();

// The warning for the environment's character locale, empty for a UTF-8 one:
// a locale not installed on the machine is named, any other is said not to
// be UTF-8. In the command line's language (gettext).
std::string locale_warning();

// The lines shown in place of the canvas on a terminal of `cols` by `rows`
// cells, smaller than 80x25: what is wrong, then that keys are not acted on
// meanwhile (the second only when the terminal has two rows); each line cut
// to the width.
std::vector<std::string> too_small_notice(int cols, int rows);

class TtyTerminal : public Terminal {
 public:
  // Opens /dev/tty, enters raw mode and the alternate screen, installs the
  // signal handlers: SIGINT, SIGTERM and SIGHUP ask for a stop (see
  // stop_requested()); SIGQUIT and the crash signals restore the terminal
  // and then take their default action. Warns on stderr (locale_warning()).
  // nullptr with a message in `error` when there is no terminal to use, or
  // when another TtyTerminal of this process is open.
  static std::unique_ptr<TtyTerminal> open(platform::Clock& clock, std::string& error);
  ~TtyTerminal() override;

  // Sends what changed since the last frame in one write; on a terminal
  // smaller than 80x25 shows the notice instead.
  void present(const Screen& screen) override;
  // Waits up to `timeout` seconds (negative: for ever) for a key. A resize
  // met while waiting repaints in full. Returns keys::kHangup, from then on,
  // once the terminal has hung up or reached end of input, or a stop signal
  // arrived (that one even before keys typed ahead).
  std::optional<int> read_key(double timeout) override;
  // The stop signal received since open() or the last clear_stop(), or 0.
  int stop_requested() const override;
  void clear_stop() override;
  bool is_color() const override;
  // suspend() gives the terminal back as it was found; resume() re-enters
  // raw mode and the alternate screen and repaints the last frame in full.
  void suspend() override;
  void resume() override;

  // Puts the terminal back as it was found: saved termios, main screen,
  // cursor shown, colours reset; unread input is dropped unless
  // `discard_input` is false. Idempotent and async-signal-safe.
  static void restore_now(bool discard_input = true);

 private:
  TtyTerminal() = default;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace lb::console
