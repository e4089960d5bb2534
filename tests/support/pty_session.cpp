/*
 * Runs a child on a pseudo-terminal and plays the user at its master end, typing, resizing and
 * collecting what it prints. Output is read only in wait_for, which wait_exit also calls so that a
 * child blocked on a full terminal can go on to its exit. The parent keeps the slave end open as
 * well, so now() can still read the terminal modes once the child has gone.
 */
#include "tests/support/pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace lb::testing {

PtySession::PtySession(int cols, int rows, const std::function<void()>& child, const Env& env) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
  tcgetattr(slave_, &before_);
  pid_ = fork();
  if (pid_ == 0) {
    // TIOCSCTTY needs a session leader without a controlling terminal, which setsid provides.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    close(master_);
    unsetenv("NO_COLOR");
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    for (const auto& [name, value] : env) {
      if (value) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    child();
    // Reached only if child() returns; it keeps the forked copy from running on into the test.
    _exit(126);
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

bool PtySession::wait_for(const std::string& needle, size_t from, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The search restarts at `from` after each read, so a needle split over two reads is still
  // found.
  while (output_.find(needle, from) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || master_ < 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
  }
  return true;
}

int PtySession::wait_exit(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      // This is the raw wait status: exit code 1 comes back as 256, so decode it with WEXITSTATUS.
      return status;
    }
    if (!wait_for("\x01never", output_.size(), 0.02)) usleep(2000);  // keep draining output
  }
  return -1;
}

void PtySession::type(const std::string& bytes) {
  [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size());
}

void PtySession::resize(int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &ws);
}

termios PtySession::now() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

void PtySession::close_master() {
  // The -1 makes a later wait_for fail once its needle is not already in the output, and stops the
  // destructor closing the descriptor twice.
  close(master_);
  master_ = -1;
}

void exec_in(const std::string& dir, const std::string& path) {
  if (chdir(dir.c_str()) != 0) _exit(127);
  execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

}  // namespace lb::testing
