// SIGINT, SIGTERM and SIGHUP while a changed table is open: the program ends
// the way a hang-up ends it, with every table closed as at a normal end (the
// change synced, the header's count and date stamped), the terminal given
// back and the exit status 128 plus the signal. The run is the real one: the
// real terminal back end on a pseudo-terminal, signals sent from outside.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/console/headless_terminal.h"
#include "runtime/console/tty_terminal.h"
#include "runtime/form/error_handler.h"
#include "runtime/platform/clock.h"
#include "runtime/runtime.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/interop/fixtures/fault_support.h"
#include "tests/interop/fixtures/proposal_fixture.h"
#include "tests/support/pty_session.h"
#include "tests/support/scratch_dir.h"

namespace lb::interop {
namespace {

constexpr uint32_t kLines = 40;

// The child: opens the proposal, changes a price, appends a line, then waits
// for a key as the program does between steps; ends with the run's status.
[[noreturn]] void change_then_wait(const std::string& dir, bool busy_first) {
  if (chdir(dir.c_str()) != 0) _exit(120);
  platform::RealClock clock;
  std::string error;
  auto tty = console::TtyTerminal::open(clock, error);
  if (!tty) _exit(121);
  int status = 0;
  {
    Runtime rt(*tty, clock);
    form::install_default_error_handler(rt);
    status = rt.run([&](Runtime& run) {
      table::WorkArea& area = run.tables.area();
      if (!area.use("DA12305.DBF").ok()) _exit(122);
      area.go_to(3);
      if (!area.replace("VALOR", Number{987.65, 14, 2}).ok()) _exit(123);
      if (!area.append({std::string("A12305"), std::string("9999")}).ok()) _exit(124);
      run.console.say(0, 0, "CHANGED");
      run.console.refresh();
      if (busy_first) {
        // Work that checks for a stop between records, as a long rewrite does.
        for (int i = 0; i < 2000 && !run.interrupted(); ++i) usleep(1000);
        run.console.say(1, 0, run.interrupted() ? "SAW-STOP" : "NO-STOP");
        run.console.refresh();
      }
      run.keyboard.wait_key();
      _exit(125);  // the wait never returns after a stop
    });
  }
  tty.reset();
  _exit(status);
}

std::tm local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  return day;
}

struct SignalCase {
  int signal;
  bool busy_first;
};

class SignalWithChangedTable : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWithChangedTable, ClosesTheTableAsANormalEndDoes) {
  const SignalCase c = GetParam();
  testing::ScratchDir dir;
  const std::string path = dir.file("DA12305.DBF");
  ASSERT_TRUE(write_proposal(path, kLines).ok());
  const std::tm before = local_today();
  {
    testing::PtySession pty(80, 25, [&] { change_then_wait(dir.path(), c.busy_first); });
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for("CHANGED")) << pty.output();
    kill(pty.pid(), c.signal);
    const int status = pty.wait_exit(5.0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    EXPECT_TRUE(pty.wait_for("\x1b[?1049l", 0, 1.0)) << "terminal given back";
    if (c.busy_first) {
      EXPECT_NE(pty.output().find("SAW-STOP"), std::string::npos);
    }
  }
  const std::tm after = local_today();

  const std::string bytes = testing::read_file(path);
  ASSERT_GE(bytes.size(), 12u);
  const auto u8 = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Count stamped after the append, date stamped with today.
  EXPECT_EQ(u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24, static_cast<int>(kLines + 1));
  const auto dated = [&](const std::tm& d) {
    return u8(1) == d.tm_year && u8(2) == d.tm_mon + 1 && u8(3) == d.tm_mday;
  };
  EXPECT_TRUE(dated(before) || dated(after)) << int(u8(1)) << "-" << int(u8(2)) << "-" << int(u8(3));

  const auto check = run_command({system_python(), shared_tool("dbf_check.py"), path});
  ASSERT_EQ(check.status, 0) << run_command({system_python(), shared_tool("dbf_check.py"), path}, true).out;
  const auto lines = lines_of(check.out);
  ASSERT_GE(lines.size(), kLines + 1);
  EXPECT_NE(lines[2].find("987.65"), std::string::npos) << lines[2];
  EXPECT_NE(lines[kLines].find("9999"), std::string::npos) << lines[kLines];
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWithChangedTable,
                         ::testing::Values(SignalCase{SIGINT, false}, SignalCase{SIGTERM, false},
                                           SignalCase{SIGHUP, false}, SignalCase{SIGTERM, true}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(sigabbrev_np(info.param.signal)) +
                                  (info.param.busy_first ? "_WhileBusy" : "_WhileWaiting");
                         });

// The headless terminal, with something done at the first wait for a key
// (the user freeing room on the disk while the alert shows).
class TerminalWithAction : public console::HeadlessTerminal {
 public:
  using HeadlessTerminal::HeadlessTerminal;
  std::function<void()> at_first_wait;
  std::optional<int> read_key(double timeout) override {
    if (at_first_wait) std::exchange(at_first_wait, nullptr)();
    return HeadlessTerminal::read_key(timeout);
  }
};

// A stop with appended lines that cannot be written (the disk is full):
// the close's error goes to the alert, Retry after room was made writes
// them all; Quit leaves with the error named for after the end.
class SignalWithFullDisk : public ::testing::TestWithParam<bool> {};

TEST_P(SignalWithFullDisk, CloseErrorOffersRetry) {
  const bool retry = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "only root can mount the small tmpfs that plays the full disk";
  testing::ScratchDir dir;
  const std::string disk = dir.file("disk");
  ScopedTmpfs fs(disk, 256 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << fs.why();
  const std::string path = disk + "/DA12305.DBF";
  ASSERT_TRUE(write_proposal(path, kLines).ok());
  constexpr uint32_t kAppended = 1500;

  platform::VirtualClock clock;
  TerminalWithAction terminal(clock);
  terminal.at_first_wait = [&] {
    if (retry) ::unlink((disk + "/filler").c_str());
  };
  terminal.push(retry ? 'R' : 'Q');
  Runtime rt(terminal, clock);
  form::install_default_error_handler(rt);
  const int status = rt.run([&](Runtime& run) {
    table::WorkArea& area = run.tables.area();
    ASSERT_TRUE(area.use("DA12305.DBF", disk).ok());
    for (uint32_t i = 0; i < kAppended; ++i) ASSERT_TRUE(area.append({std::string("A12305")}).ok());
    fill_leaving(disk, 0);
    terminal.request_stop(SIGTERM);
    run.keyboard.wait_key();
  });
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(terminal.pending(), 0u) << "the alert was not shown";
  if (retry) {
    EXPECT_TRUE(rt.exit_notes.empty()) << rt.exit_notes.front();
    const auto check = run_command({system_python(), shared_tool("dbf_check.py"), path});
    ASSERT_EQ(check.status, 0) << run_command({system_python(), shared_tool("dbf_check.py"), path}, true).out;
    EXPECT_EQ(lines_of(check.out).size(), kLines + kAppended);
  } else {
    ASSERT_EQ(rt.exit_notes.size(), 1u);
    EXPECT_NE(rt.exit_notes[0].find("DA12305.DBF"), std::string::npos) << rt.exit_notes[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWithFullDisk, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Retry" : "Quit");
                         });

}  // namespace
}  // namespace lb::interop
