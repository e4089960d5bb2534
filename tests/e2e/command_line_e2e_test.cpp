// The real binary's command line: --help and --version without a terminal,
// errors with status 2, and a folder argument that the program runs in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

// Gives the path of the built binary under LUMBRAVE_BINARY_DIR. Nothing here checks that it
// exists, so each test calls access on it first and skips when it cannot be executed.
std::string program() {
  return std::string(LUMBRAVE_BINARY_DIR) + "/lumbrave";
}

// Runs the program in a new session (no controlling terminal) with stdin
// from /dev/null and the locale variables `locale` (e.g. "LANG=pt_BR.UTF-8",
// none by default); stdout and stderr go to files of `dir`.
interop::CommandResult run_detached(const testing::ScratchDir& dir, const std::string& args,
                                    const std::string& locale = "") {
  // The folder and the program are quoted, but `args` and `locale` go in bare so that the shell
  // splits them: "a b" reaches the program as two arguments, and two assignments in `locale`
  // become two words for env. The four -u options drop inherited values, so only the case's own
  // settings count.
  const std::string line = "cd " + interop::shell_quote(dir.path()) +
                           " && env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE " + locale + " setsid " +
                           interop::shell_quote(program()) + " " + args + " </dev/null >out.txt 2>err.txt; echo $?";
  // The shell ends with the status of echo, not of the program, so the program's status has to
  // travel as text. The program's own output goes to out.txt, which leaves just that number in
  // r.out: an unknown option prints "2\n" and stoi yields 2. If the cd fails, its status is
  // printed instead.
  interop::CommandResult r = interop::run_command({"sh", "-c", line});
  r.status = std::stoi(r.out);
  return r;
}

TEST(CommandLineEndToEnd, HelpVersionAndErrorsNeedNoTerminal) {
  if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  struct Case {
    const char* args;
    int status;
    // Compared as a prefix, while err must match the whole of err.txt.
    const char* out_start;
    const char* err;
  };
  const Case kCases[] = {
      {"--help", 0, "usage: lumbrave", ""},
      {"--version", 0, "lumbrave 1.03\n", ""},
      {"--frobnicate", 2, "", "lumbrave: unknown option '--frobnicate' (try 'lumbrave --help')\n"},
      {"no-such-folder", 2, "", "lumbrave: no-such-folder: No such file or directory\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    // A new folder for each case, so files of an earlier run cannot affect the checks below.
    testing::ScratchDir dir;
    EXPECT_EQ(run_detached(dir, c.args).status, c.status);
    const std::string out = dir.read("out.txt");
    // With position 0, rfind can match only at the very start, so this is a prefix test; a
    // mismatch gives npos.
    EXPECT_EQ(out.rfind(c.out_start, 0), 0u) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "terminal control sequences on stdout";
    EXPECT_EQ(dir.read("err.txt"), c.err);
    // A normal start creates CORES.MEM in the working folder, so its absence shows that the
    // program stopped at the command line.
    EXPECT_FALSE(dir.exists("CORES.MEM")) << "the program started";
  }
}

// The locale decides the language: Portuguese for every pt locale (also
// where none is installed), English otherwise; LC_ALL before LC_MESSAGES
// before LANG.
TEST(CommandLineEndToEnd, TextsFollowTheLocale) {
  if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  struct Case {
    // One or more assignments separated by spaces, handed to env as they stand.
    const char* locale;
    const char* args;
    const char* out_start;
    const char* err;
  };
  const Case kCases[] = {
      {"LANG=pt_BR.UTF-8", "--help", "uso: lumbrave [-h | --help] [-V | --version] [--] [PASTA]\n", ""},
      {"LANG=pt_PT.UTF-8", "--help", "uso: lumbrave", ""},
      {"LC_MESSAGES=pt_BR.UTF-8 LANG=en_US.UTF-8", "--help", "uso: lumbrave", ""},
      {"LC_ALL=en_US.UTF-8 LANG=pt_BR.UTF-8", "--help", "usage: lumbrave", ""},
      {"LC_ALL=C.UTF-8 LC_MESSAGES=pt_BR.UTF-8", "--help", "usage: lumbrave", ""},
      {"LANG=de_DE.UTF-8", "--help", "usage: lumbrave", ""},
      {"LANG=pt_BR.UTF-8", "--version", "lumbrave 1.03\n", ""},
      {"LANG=pt_BR.UTF-8", "--frobnicate", "",
       "lumbrave: opção desconhecida '--frobnicate' (veja 'lumbrave --help')\n"},
      {"LANG=pt_BR.UTF-8", "a b", "", "lumbrave: só se pode dar uma pasta (veja 'lumbrave --help')\n"},
      {"LANG=pt_BR.UTF-8", "no-such-folder", "", "lumbrave: no-such-folder: pasta inexistente\n"},
      {"LANG=pt_BR.UTF-8", "DA.DBF", "", "lumbrave: DA.DBF: não é uma pasta\n"},
      {"LANG=en_US.UTF-8", "DA.DBF", "", "lumbrave: DA.DBF: not a folder\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.args);
    testing::ScratchDir dir;
    // An ordinary file for the cases that name DA.DBF where a folder is expected.
    dir.write("DA.DBF", "x");
    run_detached(dir, c.args, c.locale);
    const std::string out = dir.read("out.txt");
    EXPECT_EQ(out.rfind(c.out_start, 0), 0u) << out;
    EXPECT_EQ(dir.read("err.txt"), c.err);
  }
}

// The warning about a locale the machine does not have, in the locale's
// language, before the screen is taken over.
TEST(CommandLineEndToEnd, UnknownLocaleWarningInItsLanguage) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  struct Case {
    const char* locale;
    const char* warning;
  };
  const Case kCases[] = {
      {"LANG=pt_XX.UTF-8",
       "lumbrave: aviso: o locale pt_XX.UTF-8 não está instalado; a tela é desenhada em UTF-8 assim mesmo\n"},
      {"LANG=xx_XX.UTF-8",
       "lumbrave: warning: the locale xx_XX.UTF-8 is not installed; the screen is drawn in UTF-8 all the same\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale);
    testing::ScratchDir obra;
    // stderr goes to a file because the screen is drawn over the terminal. The final sleep keeps
    // the session open after the program ends, so that the EXIT= line can still be read.
    testing::TmuxSession tmux("cd " + obra.path() + " && env -u LC_ALL -u LC_MESSAGES -u LC_CTYPE -u LANGUAGE " +
                              c.locale + " " + program() + " 2>err.txt; echo EXIT=$?; exec sleep 30");
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("MENSAGEM:", 10)) << "the standard screen did not appear";
    // Sent only once the menu is up; S there ends the program.
    tmux.send_keys({"S"});
    ASSERT_TRUE(tmux.wait_for("EXIT=0", 10)) << "the program did not end with status 0";
    // Read after EXIT=0 has appeared, when the program has finished writing.
    EXPECT_EQ(obra.read("err.txt"), c.warning);
  }
}

TEST(CommandLineEndToEnd, TheFolderArgumentIsWhereTheProgramWorks) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  // The shell starts in `elsewhere` and only the argument names `obra`, so the place where
  // CORES.MEM appears tells which folder the program used.
  testing::ScratchDir elsewhere, obra;
  testing::TmuxSession tmux("cd " + elsewhere.path() + " && " + program() + " " + obra.path() +
                            "; echo EXIT=$?; exec sleep 30");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for("MENSAGEM:", 10)) << "the standard screen did not appear";
  tmux.send_keys({"S"});
  ASSERT_TRUE(tmux.wait_for("EXIT=0", 10)) << "the program did not end with status 0";
  EXPECT_TRUE(obra.exists("CORES.MEM"));
  EXPECT_FALSE(elsewhere.exists("CORES.MEM"));
}

}  // namespace
}  // namespace lb
