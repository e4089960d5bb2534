/*
 * Runs a command in a detached tmux server of its own and works it from outside through tmux
 * command lines. The constructor starts the server, the send functions type into its one session,
 * and wait_for polls capture until a text is on the screen. The socket name ties these calls to
 * the same server, which the destructor kills.
 */
#include "tests/e2e/tmux_session.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace lb::testing {
namespace {

// Single quotes keep the shell from expanding anything; a quote inside closes the string, adds an
// escaped one and reopens it, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Returns standard output only and drops the exit status; a failed popen looks like a command that
// printed nothing.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  pclose(p);
  return out;
}

}  // namespace

bool TmuxSession::available() {
  return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& command, int width, int height) {
  // Process id and clock reading keep sessions of parallel or successive tests on separate
  // servers.
  socket_ = "lumbrave-e2e-" + std::to_string(getpid()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string cmd = "tmux -L " + socket_ + " -f /dev/null new-session -d -x " + std::to_string(width) + " -y " +
                    std::to_string(height) + " -s e2e " + quote(command) + " 2>&1";
  std::string err = run(cmd);
  // A detached new-session prints nothing when it succeeds, and 2>&1 brings errors into the
  // output, so any text means failure.
  started_ = err.empty();
  if (started_) tmux("set-option -g remain-on-exit on");
}

TmuxSession::~TmuxSession() {
  run("tmux -L " + socket_ + " kill-server >/dev/null 2>&1");
}

std::string TmuxSession::tmux(const std::string& args) const {
  return run("tmux -L " + socket_ + " " + args);
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) {
    // Without -l tmux reads key names, so "Escape" is one key press.
    tmux("send-keys -t e2e " + quote(k));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
  }
}

void TmuxSession::send_literal(const std::string& text) {
  tmux("send-keys -t e2e -l " + quote(text));
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

std::vector<std::string> TmuxSession::capture() const {
  std::vector<std::string> rows;
  std::istringstream in(tmux("capture-pane -p -t e2e"));
  std::string line;
  while (std::getline(in, line)) rows.push_back(line);
  return rows;
}

// The text must lie within one row; with zero seconds the screen is not looked at.
bool TmuxSession::wait_for(const std::string& text, double seconds) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& row : capture())
      if (row.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void TmuxSession::resize(int width, int height) {
  tmux("resize-window -t e2e -x " + std::to_string(width) + " -y " + std::to_string(height));
}

}  // namespace lb::testing
