// One run of the real program in a real terminal (tmux) for the end-to-end
// journeys: the terminal kinds they cover, the 80x25 canvas found inside a
// larger window, keys, screen text by canvas row and column, colours, and
// the exit status with the terminal's state afterwards.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/scratch_dir.h"

namespace lb::testing {

// A terminal the journeys run in.
struct TerminalKind {
  const char* name;  // a test-name suffix
  int width, height;
  const char* term;  // TERM given to the program
  bool no_color;     // NO_COLOR set: a terminal without colours
};

void PrintTo(const TerminalKind& kind, std::ostream* os);

// 80x25 and a larger window; xterm-256color, screen and linux; one without colours.
const std::vector<TerminalKind>& terminal_kinds();

// The program built beside the tests.
std::string built_program();

// True when tmux and the built program are there for a journey.
bool can_run_journeys();

// Fills `dir` as scripts/demo fills demo/: DA12305.DBF and DB20412.DBF made
// by mkproposal from scripts/demo-data, and the help text that begins with
// the demo's proposal numbers. False (with a
// test failure) when mkproposal fails.
bool fill_demo_folder(const ScratchDir& dir);

// A document opener for the journeys: an xdg-open that keeps its arguments
// in dir/args and a copy of the document in dir/opened.DOC, and returns 0.
struct FakeOpener {
  FakeOpener();
  ScratchDir dir;
};

// A table as the independent checker reads it, its records one a line; empty
// when the checker refuses the table.
std::string checked_records(const std::string& table);

// The cells of one line of the checker's dump: recno, flag, then the values.
std::vector<std::string> record_cells(const std::string& line);

// Text without the blanks around it.
std::string trimmed(const std::string& s);

class Journey {
 public:
  // Starts the program in `folder` with `args` in a tmux window of `kind`.
  // Programs in `fake_bin` (when given) come first on PATH, so that a
  // replaced document opener is found before the system's. No installed
  // data folder is looked in (LUMBRAVE_DATA_DIR empty). `launcher` is
  // shell text put before the program's command: a limit ("ulimit -v N &&")
  // or programs that exec the rest ("prlimit --nproc=1 ").
  Journey(const TerminalKind& kind, const std::string& folder, const std::string& args = "",
          const std::string& fake_bin = "", const std::string& launcher = "");

  bool started() const { return tmux_.started(); }
  // Waits until `text` is anywhere on the window (or, for gone, nowhere).
  bool wait_for(const std::string& text, double seconds = 10) const { return tmux_.wait_for(text, seconds); }
  bool wait_gone(const std::string& text, double seconds = 10) const;
  // As wait_for, reading the window as fast as tmux answers: for a screen
  // that shows only for a moment.
  bool catch_sight_of(const std::string& text, double seconds) const;
  // tmux key names, one after another.
  void keys(const std::vector<std::string>& names) { tmux_.send_keys(names); }
  // One tmux key, sent without the pause keys() leaves after each key.
  void key_now(const std::string& name) { tmux_.tmux("send-keys -t e2e " + name); }
  // Literal text, sent at once as a fast typist's keys.
  void type(const std::string& text);

  // Finds the canvas: the standard screen's top-left corner "╔" followed by
  // the organisation line one row down. False when it is not on screen.
  bool locate_canvas();
  // Canvas row r (0-24) as UTF-8, 80 columns (blank-padded).
  std::string row(int r) const;
  // `length` columns of canvas row r from column c.
  std::string text_at(int r, int c, int length) const;
  // Whether any cell of the window is drawn with a colour (SGR 30-37, 40-47,
  // 90-97, 100-107, 38 or 48).
  bool shows_colour() const;

  // From the main menu: the operation of `option` (a tmux key: P, R) and
  // `number` typed at its proposal prompt. False when the prompt did not come.
  bool ask_proposal(const std::string& option, const std::string& number);
  // From the main menu: Esc, then S in the dialog; the exit status (-1 when
  // the dialog or the end did not come).
  int leave();

  // The program's process id (the child of the window's shell), or -1.
  int program_pid() const;
  // Sends a signal to the program; false when it is not running.
  bool signal(int number) const;
  // Resizes the window; the canvas is then expected centred in it.
  void resize(int width, int height);

  // Waits for the program to end; its exit status, or -1 when it did not end.
  int wait_exit(double seconds = 10);
  // After the end: whether the terminal is back in canonical mode with echo.
  bool terminal_restored() const;
  // The whole window, for failure messages.
  std::string dump() const;

  TmuxSession& tmux() { return tmux_; }

 private:
  std::vector<std::u32string> canvas_rows() const;
  int exit_status_shown() const;
  TerminalKind kind_;
  TmuxSession tmux_;
  int top_ = 0, left_ = 0;
  std::vector<std::string> after_exit_;
};

}  // namespace lb::testing
