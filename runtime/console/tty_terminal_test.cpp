// Runs the real terminal back end in a pseudo-terminal: raw mode entered and
// given back, signals, the too-small notice, keys through the whole path.
#include "runtime/console/tty_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_dir.h"

namespace lb::console {
namespace {

// The program run on the pty's slave side: shows a canvas, then shows the
// code of every key it reads until 'q'; says so once the terminal is back.
// 'b' keeps it busy for a while without waiting for keys; a stop or a
// hang-up ends it with status 5 or 4, the terminal given back first.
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
    if (*key == keys::kHangup) {
      const int stop = tty->stop_requested();
      tty.reset();
      const std::string note = "ENDED stop=" + std::to_string(stop) + "\r\n";
      [[maybe_unused]] ssize_t n = write(1, note.data(), note.size());
      _exit(stop != 0 ? 5 : 4);
    }
    if (*key == 'b') {
      s.put(0, 40, "BUSY", 0x07);
      tty->present(s);
      const double until = clock.monotonic() + 0.3;
      while (clock.monotonic() < until) {
      }
      s.put(2, 40, "WORK-DONE", 0x07);
      tty->present(s);
      continue;
    }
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

// The child program on a pty of the given size.
class Pty : public testing::PtySession {
 public:
  Pty(int cols, int rows, const Env& env) : PtySession(cols, rows, child_program, env) {}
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

// Every signal gives the terminal back. A crash signal (and SIGQUIT) then
// takes its default action; a stop signal wakes the key wait, which reports
// the hang-up key with the signal as the stop asked for, and the program
// ends by itself.
TEST(TtyTerminalPty, SignalsRestoreTheTerminal) {
  struct Case {
    int signal;
    bool crash;
  };
  for (const Case c : {Case{SIGQUIT, true}, Case{SIGSEGV, true}, Case{SIGABRT, true}, Case{SIGINT, false},
                       Case{SIGTERM, false}, Case{SIGHUP, false}}) {
    Pty pty(80, 25, {});
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for("CANVAS-OK")) << pty.output();
    const size_t mark = pty.output().size();
    kill(pty.pid(), c.signal);
    const int status = pty.wait_exit();
    if (c.crash) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.signal << " status " << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << c.signal << " status " << status;
      EXPECT_TRUE(pty.wait_for("ENDED stop=" + std::to_string(c.signal), mark, 1.0)) << c.signal;
    }
    EXPECT_TRUE(pty.wait_for("\x1b[?1049l", mark, 1.0)) << c.signal;
    EXPECT_TRUE(same_settings(pty.now(), pty.before())) << c.signal;
  }
}

// A stop that arrives while the program works is not acted on in the middle
// of the work: the work ends, and the next key wait ends the program.
TEST(TtyTerminalPty, StopWhileBusyIsSeenAtTheNextWait) {
  Pty pty(80, 25, {});
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.wait_for("CANVAS-OK")) << pty.output();
  pty.type("b");
  ASSERT_TRUE(pty.wait_for("BUSY")) << pty.output();
  kill(pty.pid(), SIGINT);
  const int status = pty.wait_exit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << status;
  ASSERT_TRUE(pty.wait_for("ENDED stop=2", 0, 1.0)) << pty.output();
  const size_t done = pty.output().find("WORK-DONE");
  ASSERT_NE(done, std::string::npos) << pty.output();
  EXPECT_LT(done, pty.output().find("ENDED stop=2"));
}

TEST(TtyTerminalPty, SmallTerminalShowsNoticeUntilResized) {
  Pty pty(60, 20, {});
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.wait_for("precisa de 80x25, tem 60x20")) << pty.output();
  EXPECT_EQ(pty.output().find("CANVAS-OK"), std::string::npos);
  EXPECT_NE(pty.output().find("Teclas ignoradas até o terminal ter 80x25"), std::string::npos) << pty.output();
  // A key typed while the notice shows is read and dropped, with a beep.
  pty.type("a");
  ASSERT_TRUE(pty.wait_for("\a")) << pty.output();
  pty.resize(100, 30);
  ASSERT_TRUE(pty.wait_for("CANVAS-OK")) << pty.output();
  // Centred: the canvas's first row starts at terminal row 3, column 11.
  EXPECT_NE(pty.output().find("\x1b[3;11H"), std::string::npos);
  pty.type("c");
  ASSERT_TRUE(pty.wait_for("KEY=99;")) << pty.output();
  EXPECT_EQ(pty.output().find("KEY=97;"), std::string::npos) << "the key typed behind the notice arrived";
  pty.resize(70, 25);
  ASSERT_TRUE(pty.wait_for("tem 70x25")) << pty.output();
  const size_t mark = pty.output().size();
  pty.type("q");
  ASSERT_TRUE(pty.wait_for("\a", mark, 3.0)) << pty.output();
  const size_t small = pty.output().size();
  pty.resize(80, 25);
  ASSERT_TRUE(pty.wait_for("CANVAS-OK", small)) << pty.output();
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

// The key codes the child showed after `from`, in order.
std::vector<int> shown_keys(const std::string& output, size_t from) {
  std::vector<int> keys;
  for (size_t at = output.find("KEY=", from); at != std::string::npos; at = output.find("KEY=", at + 4)) {
    keys.push_back(std::atoi(output.c_str() + at + 4));
  }
  return keys;
}

// Type-ahead through the real terminal: keys typed together arrive as the
// keys they are, a sequence split over reads is one key within the delay
// that LUMBRAVE_ESC_DELAY sets, and a terminal reply is no key at all.
TEST(TtyTerminalPty, TypeAheadArrivesWhole) {
  Pty pty(80, 25, {{"LUMBRAVE_ESC_DELAY", "400"}});
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.wait_for("CANVAS-OK"));
  struct Step {
    std::vector<std::string> parts;  // written 30 ms apart
    std::vector<int> keys;
  };
  const Step steps[] = {
      {{"\x1bS"}, {keys::kEsc, 'S'}},
      {{"\x1b\r"}, {keys::kEsc, keys::kEnter}},
      {{"\x1b", "[", "A"}, {keys::kUp}},
      {{"\x1b", "[", "B"}, {keys::kDown}},
      {{"\x1b", "O", "C"}, {keys::kRight}},
      {{"\x1b", "O", "D"}, {keys::kLeft}},
      {{"\x1b", "[", "1", ";", "5", "D"}, {keys::kCtrlLeft}},
      {{"\x1bO", "B"}, {keys::kDown}},
      {{"\x1b]11;rgb:0000/", "0000/0000\x1b", "\\x"}, {'x'}},
      {{"\x1bP1$r0m\x1b\\\x1b[C"}, {keys::kRight}},
  };
  for (const Step& step : steps) {
    const size_t mark = pty.output().size();
    for (const std::string& part : step.parts) {
      pty.type(part);
      usleep(30 * 1000);
    }
    pty.type("z");  // a marker after the step's keys
    ASSERT_TRUE(pty.wait_for("KEY=122;", mark, 3.0)) << step.parts[0].substr(1);
    std::vector<int> expected = step.keys;
    expected.push_back('z');
    EXPECT_EQ(shown_keys(pty.output(), mark), expected) << step.parts[0].substr(1);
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
  EXPECT_EQ(too_small_notice(60, 20), (std::vector<std::string>{"Terminal pequeno demais: precisa de 80x25, tem 60x20",
                                                                  "Teclas ignoradas até o terminal ter 80x25"}));
  const std::vector<std::string> narrow = too_small_notice(10, 5);
  ASSERT_EQ(narrow.size(), 2u);
  EXPECT_EQ(narrow[0].size(), 10u);
  EXPECT_EQ(narrow[1], "Teclas ign");
  EXPECT_EQ(too_small_notice(80, 1).size(), 1u) << "one row holds the first line only";
  // Cut by characters: the accent is one column.
  EXPECT_EQ(too_small_notice(17, 5)[1], "Teclas ignoradas ");
  EXPECT_EQ(too_small_notice(18, 5)[1], "Teclas ignoradas a");
  EXPECT_EQ(too_small_notice(19, 5)[1], "Teclas ignoradas at");
  EXPECT_EQ(too_small_notice(20, 5)[1], "Teclas ignoradas até");
}

// Whether the terminal gets every character (UTF-8) or code page 437's only.
TEST(TtyTerminalCharset, Utf8FromTheLocaleOrItsName) {
  const struct {
    const char* lc_all;
    bool utf8;
  } cases[] = {{"C.UTF-8", true}, {"pt_XX.UTF-8", true}, {"xx_YY.utf8", true}, {"C", false}, {"POSIX", false}};
  for (const auto& c : cases) {
    testing::EnvVar lc_all("LC_ALL", c.lc_all);
    EXPECT_EQ(terminal_is_utf8(), c.utf8) << c.lc_all;
  }
}

// A locale name that is not installed is named in the warning, its control
// bytes shown escaped, never sent to the terminal raw.
TEST(TtyTerminalCharset, LocaleWarningShowsControlBytesEscaped) {
  testing::EnvVar lc_all("LC_ALL", nullptr);
  testing::EnvVar lc_ctype("LC_CTYPE", nullptr);
  testing::EnvVar lang("LANG", "xx_YY\x1b]0;owned\x07\x1b[31m");
  const std::string warning = locale_warning();
  EXPECT_EQ(warning.find('\x1b'), std::string::npos) << warning;
  EXPECT_EQ(warning.find('\x07'), std::string::npos) << warning;
  EXPECT_NE(warning.find("xx_YY\\x1b]0;owned\\x07\\x1b[31m"), std::string::npos) << warning;
}

}  // namespace
}  // namespace lb::console
