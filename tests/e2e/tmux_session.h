// Runs a command in a detached 80x25 tmux window on a private server, types
// keys into it and reads the screen back.
#pragma once

#include <string>
#include <vector>

namespace lb::testing {

class TmuxSession {
 public:
  // Starts `command` (run by sh) in a new window of the given size.
  TmuxSession(const std::string& command, int width = 80, int height = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool available();
  bool started() const { return started_; }
  // tmux key names: "Escape", "Enter", "Down", "F1", "S" ...
  void send_keys(const std::vector<std::string>& keys);
  // Text sent as it stands (send-keys -l), not read as key names.
  void send_literal(const std::string& text);
  // The visible pane, one line per row.
  std::vector<std::string> capture() const;
  // Waits up to `seconds` until some row contains `text`.
  bool wait_for(const std::string& text, double seconds) const;
  void resize(int width, int height);
  // Runs a tmux command on this session's server; its output.
  std::string tmux(const std::string& args) const;

 private:
  std::string socket_;
  bool started_ = false;
};

}  // namespace lb::testing
