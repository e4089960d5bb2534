// The real program on a pseudo-terminal: keys typed together at the main
// menu (Esc S, Esc Enter) both count, and Ctrl+C or SIGTERM end it the clean
// way with 128 plus the signal as exit status and the terminal given back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

std::string program() {
  return std::string(LUMBRAVE_BINARY_DIR) + "/lumbrave";
}

struct Case {
  const char* name;
  std::string typed;  // in one write, at the main menu
  int signal;         // sent instead, when not 0
  int exit_status;
};

TEST(EndToEndPty, KeysTypedTogetherAndStopsAtTheMainMenu) {
  if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  const Case cases[] = {
      {"Esc S", "\x1bS", 0, 0},
      {"Esc Enter", "\x1b\r", 0, 0},
      {"Esc s", "\x1bs", 0, 0},
      {"Ctrl+C", "\x03", 0, 128 + SIGINT},
      {"SIGTERM", "", SIGTERM, 128 + SIGTERM},
      {"SIGHUP", "", SIGHUP, 128 + SIGHUP},
  };
  for (const Case& c : cases) {
    testing::ScratchDir dir;
    testing::PtySession pty(80, 25, [&] { testing::exec_in(dir.path(), program()); });
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.wait_for("MENSAGEM:", 0, 10.0)) << c.name << ": no main screen";
    const size_t mark = pty.output().size();
    if (c.signal != 0) {
      kill(pty.pid(), c.signal);
    } else {
      pty.type(c.typed);
    }
    const int status = pty.wait_exit(5.0);
    ASSERT_NE(status, -1) << c.name << ": the program did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status) << c.name << " status " << status;
    EXPECT_TRUE(pty.wait_for("\x1b[?1049l", mark, 1.0)) << c.name << ": main screen not restored";
    EXPECT_TRUE((pty.now().c_lflag & (ICANON | ECHO)) == (ICANON | ECHO)) << c.name << ": cooked mode not restored";
    EXPECT_TRUE(dir.exists("CORES.MEM")) << c.name;
  }
}

}  // namespace
}  // namespace lb
