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
// run() catches it, closes every table and returns `status`.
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
  // Whether open_document would start a program: the terminal is suspended
  // only then, so a hand-off that runs nothing leaves the screen as it is.
  std::function<bool(const std::string& document)> document_opener_runs = platform::opener_would_run;

  // Runs `child` with the terminal given back to the system, then re-enters
  // the full screen and repaints it. A stop signal that came meanwhile (a
  // child is waited for to the end) is acted on then: check_interrupt().
  template <class Child>
  auto with_terminal_suspended(Child child) -> decltype(child()) {
    struct Resume {
      console::Console& console;
      ~Resume() {
        console.terminal().resume();
        console.refresh();
      }
    };
    auto result = [&] {
      console.terminal().suspend();
      Resume resume{console};
      return child();
    }();
    check_interrupt();
    return result;
  }

  // ISCOLOR
  bool is_color() const { return console_is_color_; }

  // True once a stop signal (SIGINT, SIGTERM, SIGHUP) asked the program to
  // end. The keyboard waits act on it by themselves; a long operation asks
  // between records (or other points where every record is whole) and
  // returns, or calls check_interrupt().
  bool interrupted() const { return console.terminal().stop_requested() != 0; }
  // Throws keys::Stopped when interrupted(): the run unwinds to run().
  void check_interrupt() const;

  // Runs `routine` and returns the program's exit status: 0 when it returns,
  // the status of a Quit chosen in the error handler, or that of
  // keys::Stopped (a hang-up, end of input, a stop signal); 1 when the
  // system gave no more memory (std::bad_alloc) or another std::exception
  // came up, which is first shown in the error handler's alert. On every
  // path but the first, every table is closed here as at a normal end (data
  // synced, header stamped). A close that fails goes to the error handler
  // (Retry writes again) while the terminal can still answer; when it
  // cannot, or the user gives up, its message goes to exit_notes, for main
  // to print once the terminal is restored.
  int run(const std::function<void(Runtime&)>& routine);
  std::vector<std::string> exit_notes;
  // The alert's sentence (UTF-8) when the user chose Quit in an error alert:
  // the first such, for main to print after the terminal is restored, as
  // the trace of why the program ended. Empty when the run ended otherwise
  // (or when exit_notes already says it).
  std::string quit_reason;
  // The unknown LUMBRAVE_DOCUMENT value row 20 has told about in this run,
  // so that the listing says it once, not at every hand-off.
  std::string document_setting_told;

 private:
  // Shows a failure that ends the run in the error handler's alert (when
  // the terminal can answer) and names it in exit_notes.
  void tell_ending(const Error& error);
  bool console_is_color_;
};

}  // namespace lb
