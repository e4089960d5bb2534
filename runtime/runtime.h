// One run of the program: console, keyboard, clock, settings, variables,
// work areas and error handler. No mutable globals, so that tests can run
// many programs in one process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/core/settings.h"
#include "runtime/core/status.h"
#include "runtime/device/device.h"
#include "runtime/keys/keyboard.h"
#include "runtime/memvar/var_store.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/document_opener.h"
#include "runtime/table/workspace.h"

namespace lb {

// What the user chose in the default error handler.
enum class ErrorAction { Retry, Default, Quit };

// Thrown to leave the program from deep inside (Quit in the error handler);
// main() catches it, restores the terminal and exits with `status`.
struct QuitProgram {
  int status = 1;
};

// A prompt announced for the next light-bar menu (__ATPROMPT).
struct PendingPrompt {
  double row = 0, col = 0;
  std::string text;     // code page 437
  std::string message;  // code page 437, may be empty
};

class Runtime {
 public:
  Runtime(console::Terminal& terminal, platform::Clock& clock);

  platform::Clock& clock;
  console::Console console;
  keys::Keyboard keyboard;
  Settings settings;
  memvar::VarStore vars;
  table::Workspace tables;
  // Positioned output (DEVPOS, DEVOUT, DEVOUTPICT) to the screen or the print file.
  device::Device device{console, settings};
  // Prompts announced since the last light-bar menu ran.
  std::vector<PendingPrompt> prompts;

  // The default error handler: shows the error and returns the user's choice.
  // Installed at start-up; without one, every error quits.
  std::function<ErrorAction(const Error&)> error_handler;

  // Hands an error to the default error handler. Returns Retry or Default;
  // Quit throws QuitProgram.
  ErrorAction raise(const Error& error);

  // Runs `op` (returning a Status or Result) until it succeeds, or the user
  // chooses Default (the failed result is returned for the caller's default)
  // or Quit (QuitProgram is thrown).
  template <class Op>
  auto attempt(Op op) -> decltype(op()) {
    while (true) {
      auto r = op();
      if (r.ok()) return r;
      if (raise(r.error()) == ErrorAction::Default) return r;
    }
  }

  // Opens a finished document (the listing's relat1.DOC) and waits for the
  // application; run with the terminal suspended. Tests replace it.
  std::function<platform::OpenResult(const std::string& document)> open_document = platform::open_with_desktop;

  // Runs `child` with the terminal given back to the system, then re-enters
  // the full screen and repaints it.
  template <class Child>
  auto with_terminal_suspended(Child child) -> decltype(child()) {
    struct Resume {
      console::Console& console;
      ~Resume() {
        console.terminal().resume();
        console.refresh();
      }
    };
    console.terminal().suspend();
    Resume resume{console};
    return child();
  }

  // ISCOLOR
  bool is_color() const { return console_is_color_; }

 private:
  bool console_is_color_;
};

}  // namespace lb
