// Signals around the document opener in the real program. While the opener
// runs, Ctrl+C and Ctrl+\ typed in it are its own: the program goes on
// afterwards. A stop signal sent meanwhile waits for the opener and ends the
// run as soon as it returns. Signals the starting program chose to ignore
// stay ignored (nohup), and an ignored SIGCHLD does not make a working
// opener look failed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/journey.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

using testing::Journey;

const testing::TerminalKind& kXterm = testing::terminal_kinds()[0];

// An opener that stays on the terminal as a viewer does, until the file
// `go` appears or Ctrl+C / Ctrl+\ reach it; it notes which signal it got.
struct WaitingOpener {
  WaitingOpener() {
    const std::string got = dir.file("got"), go = dir.file("go");
    dir.write("xdg-open", "#!/bin/sh\ntrap 'echo INT > \"" + got + "\"; exit 0' INT\ntrap 'echo QUIT > \"" + got +
                              "\"; exit 0' QUIT\necho VISOR ABERTO\nwhile [ ! -e \"" + go +
                              "\" ]; do sleep 0.05; done\nexit 0\n");
    ::chmod(dir.file("xdg-open").c_str(), 0755);
  }
  testing::ScratchDir dir;
};

// From the main menu: the demo listing of A12305, up to the opener.
bool list_demo(Journey& j) {
  if (!j.wait_for("S A I R")) return false;
  if (!j.ask_proposal("R", "A12305")) return false;
  if (!j.wait_for("Imprime <S> p/continuar...")) return false;
  j.type("S");
  return true;
}

TEST(OpenerSignals, KeysTypedInTheOpenerAreItsOwnAndAStopWaitsForIt) {
  if (!testing::can_run_journeys()) GTEST_SKIP() << "tmux or the program is missing";
  struct Case {
    const char* name;
    const char* key;  // typed in the opener, or nullptr
    int signal;       // sent to the program, or 0
    const char* got;  // what the opener noted
    int status;       // the program's exit status
  };
  const Case cases[] = {
      {"Ctrl+C in the viewer", "C-c", 0, "INT\n", 0},
      {"Ctrl+\\ in the viewer", "C-\\", 0, "QUIT\n", 0},
      {"SIGTERM to the program", nullptr, SIGTERM, "", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    ASSERT_TRUE(testing::fill_demo_folder(dir));
    WaitingOpener opener;
    Journey j(kXterm, dir.path(), "", opener.dir.path());
    ASSERT_TRUE(list_demo(j)) << j.dump();
    ASSERT_TRUE(j.wait_for("VISOR ABERTO")) << j.dump();
    if (c.key) j.keys({c.key});
    if (c.signal) {
      ASSERT_TRUE(j.signal(c.signal));
      // The program waits for the opener, the terminal still the opener's.
      EXPECT_GT(j.program_pid(), 0);
      opener.dir.write("go", "");
    }
    if (c.status == 0) {
      ASSERT_TRUE(j.wait_for("S A I R")) << "the program did not go on\n" << j.dump();
      EXPECT_EQ(j.leave(), 0) << j.dump();
    } else {
      EXPECT_EQ(j.wait_exit(), c.status) << j.dump();
    }
    EXPECT_TRUE(j.terminal_restored()) << j.dump();
    EXPECT_EQ(opener.dir.read("got"), c.got);
  }
}

TEST(OpenerSignals, DispositionsChosenByTheStartingProgram) {
  if (!testing::can_run_journeys()) GTEST_SKIP() << "tmux or the program is missing";
  // SIGCHLD ignored: the opener's end is still seen, and it opened the listing.
  {
    testing::ScratchDir dir;
    ASSERT_TRUE(testing::fill_demo_folder(dir));
    testing::FakeOpener opener;
    Journey j(kXterm, dir.path(), "", opener.dir.path(), "env --ignore-signal=CHLD ");
    ASSERT_TRUE(list_demo(j)) << j.dump();
    ASSERT_TRUE(j.wait_for("S A I R")) << "no menu after the listing\n" << j.dump();
    EXPECT_FALSE(j.wait_for("Nenhum aplicativo abriu o", 0.3)) << j.dump();
    EXPECT_EQ(opener.dir.read("args"), "LISTAGEM_A12305.PDF\n");
    EXPECT_EQ(j.leave(), 0) << j.dump();
  }
  // SIGHUP and SIGINT ignored (nohup, a background job): they stay ignored.
  {
    testing::ScratchDir dir;
    ASSERT_TRUE(testing::fill_demo_folder(dir));
    Journey j(kXterm, dir.path(), "", "", "env --ignore-signal=HUP,INT ");
    ASSERT_TRUE(j.wait_for("S A I R")) << j.dump();
    ASSERT_TRUE(j.signal(SIGHUP));
    ASSERT_TRUE(j.signal(SIGINT));
    ASSERT_TRUE(j.ask_proposal("P", "A12305")) << "the program ended on an ignored signal\n" << j.dump();
    ASSERT_TRUE(j.wait_for("APERTE UMA TECLA PRA SAIR")) << j.dump();
    j.keys({"Enter"});
    ASSERT_TRUE(j.wait_for("S A I R")) << j.dump();
    EXPECT_EQ(j.leave(), 0) << j.dump();
    EXPECT_TRUE(j.terminal_restored()) << j.dump();
  }
}

}  // namespace
}  // namespace lb
