// Runs the real terminal back end in a pseudo-terminal: raw mode entered and
// given back, signals, the too-small notice, keys through the whole path.
#include "runtime/console/tty_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/keys/key_codes.h"

namespace lb::console {
namespace {

// The program run on the pty's slave side: shows a canvas, then shows the
// code of every key it reads until 'q'; says so once the terminal is back.
[[noreturn]] void child_program() {
  platform::RealClock clock;
  std::string error;
  auto tty = TtyTerminal::open(clock, error);
  if (!tty) {
    std::fprintf(stderr, "OPENFAIL %s\n", error.c_str());
    _exit(3);
  }
  Screen s;
  s.set_cursor_visible(false);
  s.put(12, 30, tty->is_color() ? "CANVAS-OK C1" : "CANVAS-OK C0", 0x1F);
  tty->present(s);
  // Each key's code goes on a fresh row, so that it is sent whole.
  int row = 0;
  for (;;) {
    const auto key = tty->read_key(-1);
    if (!key) continue;
    if (*key == keys::kHangup) _exit(4);
    if (*key == 'q') break;
    if (*key == 's') {
      // A child program's turn: the terminal as found, a line read in cooked mode.
      tty->suspend();
      const char note[] = "SUSPENDED\r\n";
      [[maybe_unused]] ssize_t n = write(1, note, sizeof note - 1);
      char line[64];
      n = read(0, line, sizeof line);
      tty->resume();
      continue;
    }
    s.clear(row, 0, row, 20, 0x07);
    row = row % 10 + 1;
    s.put(row, 0, "KEY=" + std::to_string(*key) + ";", 0x07);
    tty->present(s);
  }
  tty.reset();
  const char done[] = "RESTORED\r\n";
  [[maybe_unused]] ssize_t n = write(1, done, sizeof done - 1);
  char c;
  n = read(0, &c, 1);
  _exit(0);
}

class Pty {
 public:
  Pty(int cols, int rows, std::vector<std::pair<const char*, const char*>> env) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      close(master_);
      unsetenv("NO_COLOR");
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      for (auto& [name, value] : env) {
        if (value) {
          setenv(name, value, 1);
        } else {
          unsetenv(name);
        }
      }
      child_program();
    }
  }
  ~Pty() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  bool started() const { return pid_ > 0; }

  // Reads the child's output until `needle` appears after `from` or the time runs out.
  bool wait_for(const std::string& needle, size_t from = 0, double seconds = 3.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (output_.find(needle, from) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return false;
      output_.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  // Waits for the child's end; its wait status, or -1 on time-out.
  int wait_exit(double seconds = 3.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      wait_for("\x01never", output_.size(), 0.02);  // keep draining output
    }
    return -1;
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  termios now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& before() const { return before_; }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }
  void close_master() {
    close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios before_{};
  std::string output_;
};

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

bool is_raw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_lflag & ISIG) != 0 && (t.c_iflag & (ICRNL | IXON)) == 0;
}

TEST(TtyTerminalPty, RawModeOnOpenAndSettingsBackOnNormalEnd) {
  Pty pty(80, 25, {});
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.wait_for("CANVAS-OK C1")) << pty.output();
  EXPECT_NE(pty.output().find("\x1b[?1049h"), std::string::npos);
  EXPECT_TRUE(is_raw(pty.now()));
  EXPECT_TRUE(is_raw(pty.now()) && !same_settings(pty.now(), pty.before()));
  pty.type("q");
  ASSERT_TRUE(pty.wait_for("RESTORED")) << pty.output();
  EXPECT_NE(pty.output().find("\x1b[?1049l"), std::string::npos);
  EXPECT_TRUE(same_settings(pty.now(), pty.before()));
  pty.type("x\n");
  const int status = pty.wait_exit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TtyTerminalPty, SuspendGivesTheTerminalBackAndResumeRepaints) {
  Pty pty(80, 25, {});
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.wait_for("CANVAS-OK"));
  pty.type("s");
  ASSERT_TRUE(pty.wait_for("SUSPENDED")) << pty.output();
  EXPECT_TRUE(same_settings(pty.now(), pty.before()));
  const size_t mark = pty.output().size();
  pty.type("go\n");
  ASSERT_TRUE(pty.wait_for("CANVAS-OK", mark)) << pty.output().substr(mark);
  EXPECT_NE(pty.output().find("\x1b[?1049h", mark), std::string::npos);
  EXPECT_NE(pty.output().find("\x1b[2J", mark), std::string::npos);
  EXPECT_TRUE(is_raw(pty.now()));
  pty.type("q");
  EXPECT_TRUE(pty.wait_for("RESTORED"));
}

TEST(TtyTerminalPty, FatalSignalsRestoreThenEndTheProgram) {
  for (int sig : {SIGTERM, SIGINT, SIGSEGV}) {
    Pty pty(80, 25, {});
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for("CANVAS-OK")) << pty.output();
    const size_t mark = pty.output().size();
    kill(pty.pid(), sig);
    const int status = pty.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " status " << status;
    EXPECT_TRUE(pty.wait_for("\x1b[?1049l", mark, 1.0)) << sig;
    EXPECT_TRUE(same_settings(pty.now(), pty.before())) << sig;
  }
}

TEST(TtyTerminalPty, SmallTerminalShowsNoticeUntilResized) {
  Pty pty(60, 20, {});
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.wait_for("precisa de 80x25, tem 60x20")) << pty.output();
  EXPECT_EQ(pty.output().find("CANVAS-OK"), std::string::npos);
  // Keys are still read while the notice shows.
  pty.type("a");
  pty.resize(100, 30);
  ASSERT_TRUE(pty.wait_for("CANVAS-OK")) << pty.output();
  // Centred: the canvas's first row starts at terminal row 3, column 11.
  EXPECT_NE(pty.output().find("\x1b[3;11H"), std::string::npos);
  // The key may be read before or after the repaint that the resize causes.
  EXPECT_TRUE(pty.wait_for("KEY=97;")) << pty.output();
  pty.resize(70, 25);
  ASSERT_TRUE(pty.wait_for("tem 70x25")) << pty.output();
  pty.type("q");
  ASSERT_TRUE(pty.wait_for("RESTORED"));
}

TEST(TtyTerminalPty, KeysThroughTheTerminal) {
  Pty pty(80, 25, {});
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.wait_for("CANVAS-OK"));
  struct Step {
    std::string bytes;
    std::string shown;
  };
  const Step steps[] = {
      {"\x1b[1;5D", "KEY=26;"}, {"\x1b", "KEY=27;"}, {"\x1bOP", "KEY=28;"}, {"\r", "KEY=13;"},
      {"\xc3\xa7", "KEY=135;"}, {"\x7f", "KEY=8;"},  {"\x1a", "KEY=26;"},
  };
  for (const Step& step : steps) {
    const size_t mark = pty.output().size();
    pty.type(step.bytes);
    EXPECT_TRUE(pty.wait_for(step.shown, mark, 2.0)) << step.shown;
  }
  pty.type("q");
  EXPECT_TRUE(pty.wait_for("RESTORED"));
}

TEST(TtyTerminalPty, EnvironmentChoosesMonochromeAndWarnsOnLocale) {
  Pty pty(80, 25, {{"NO_COLOR", ""}, {"LC_ALL", "C"}, {"LANG", "C"}});
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.wait_for("CANVAS-OK C0")) << pty.output();
  EXPECT_NE(pty.output().find("locale is not UTF-8"), std::string::npos);
  EXPECT_EQ(pty.output().find("\x1b[97;44m"), std::string::npos);
  pty.type("q");
  EXPECT_TRUE(pty.wait_for("RESTORED"));
}

TEST(TtyTerminalPty, HangUpEndsTheProgram) {
  Pty pty(80, 25, {});
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.wait_for("CANVAS-OK"));
  pty.close_master();
  // Either the hang-up signal or the hang-up key ends it; it never spins on.
  EXPECT_NE(pty.wait_exit(), -1);
}

struct ModeCase {
  const char* no_color;
  const char* term;
  ColorMode mode;
};

TEST(TtyTerminalColor, ModeFromEnvironment) {
  const ModeCase cases[] = {
      {nullptr, "xterm", ColorMode::kColor16},    {nullptr, "xterm-256color", ColorMode::kColor16},
      {nullptr, "screen", ColorMode::kColor16},   {nullptr, "tmux-256color", ColorMode::kColor16},
      {nullptr, "linux", ColorMode::kLinux},      {nullptr, "linux-16color", ColorMode::kLinux},
      {nullptr, "dumb", ColorMode::kMonochrome},  {nullptr, "", ColorMode::kMonochrome},
      {nullptr, nullptr, ColorMode::kMonochrome}, {"", "xterm", ColorMode::kMonochrome},
      {"1", "linux", ColorMode::kMonochrome},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_color_mode(c.no_color, c.term), c.mode) << (c.term ? c.term : "(unset)");
  }
}

TEST(TtyTerminalNotice, FitsTheTerminalWidth) {
  EXPECT_EQ(too_small_notice(60, 20), "Terminal pequeno demais: precisa de 80x25, tem 60x20");
  EXPECT_EQ(too_small_notice(10, 5).size(), 10u);
}

}  // namespace
}  // namespace lb::console
