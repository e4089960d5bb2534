// Runs a child process on a pseudo-terminal of its own (its controlling
// terminal), types bytes into it, reads what it writes and reaps it; for the
// tests of the real terminal back end and of the real program.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lb::testing {

class PtySession {
 public:
  // Environment changes for the child: a null value unsets the name. TERM
  // (xterm-256color) and LC_ALL (C.UTF-8) are set and NO_COLOR unset first.
  using Env = std::vector<std::pair<const char*, const char*>>;

  // Forks; the child gets the pty as stdin, stdout, stderr and controlling
  // terminal and runs `child`, which must not return (exit or exec).
  PtySession(int cols, int rows, const std::function<void()>& child, const Env& env = {});
  ~PtySession();  // kills a child still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads the child's output until `needle` appears at or after `from`, or
  // the time runs out.
  bool wait_for(const std::string& needle, size_t from = 0, double seconds = 3.0);
  // Waits for the child's end: its wait status, or -1 on time-out.
  int wait_exit(double seconds = 3.0);
  // Writes bytes as typed (one write).
  void type(const std::string& bytes);
  void resize(int cols, int rows);
  // The slave side's settings now, and before the child started.
  termios now() const;
  const termios& before() const { return before_; }
  const std::string& output() const { return output_; }
  // Hangs the terminal up (the child's side sees end of input).
  void close_master();

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios before_{};
  std::string output_;
};

// For a child: runs the program at `path` in the folder `dir` with no
// arguments; never returns (exit status 127 when it cannot be run).
[[noreturn]] void exec_in(const std::string& dir, const std::string& path);

}  // namespace lb::testing
