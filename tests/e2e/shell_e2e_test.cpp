// The real program in a real terminal: start in an empty folder, the standard
// screen, Esc then S, exit status 0 and the terminal restored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

// Both tests build one shell line that enters a scratch folder, runs the built binary, then prints
// its exit status and terminal modes. They drive it through a tmux window by waiting for a text
// before each key. The final capture is scanned row by row, because the results are read from the
// screen and not from a process handle.
std::string program() {
  return std::string(LUMBRAVE_BINARY_DIR) + "/lumbrave";
}

TEST(EndToEnd, StandardScreenThenEscAndSimLeavesCleanly) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  // Declared before the tmux session, so it is destroyed after it and the folder outlives the
  // window.
  testing::ScratchDir dir;
  // grep -x keeps a mode word only as a whole row, "icanon" when on and "-icanon" when off. The
  // closing sleep keeps the window open so that its screen can still be read.
  std::string cmd = "cd " + dir.path() + " && " + program() +
                    "; echo EXIT=$?; stty -a | tr ' ' '\\n' | grep -x -e '-\\?icanon' -e '-\\?echo'; exec sleep 30";
  testing::TmuxSession tmux(cmd);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for("MENSAGEM:", 10)) << "the standard screen did not appear";
  auto rows = tmux.capture();
  // Must be an ASSERT: the rows are indexed from zero below, up to rows[23].
  ASSERT_GE(rows.size(), 25u);
  EXPECT_NE(rows[1].find("V R A K - VRAKMOR OBRAS E PROJETOS S.A"), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find("LUMBRAVE"), std::string::npos);
  EXPECT_NE(rows[2].find("MAIN"), std::string::npos);
  EXPECT_NE(rows[7].find("ENTRADA"), std::string::npos);
  EXPECT_NE(rows[10].find("S A I R"), std::string::npos);
  EXPECT_NE(rows[23].find("ENTRADA DE PRECO NO ORCAMENTO"), std::string::npos);
  EXPECT_NE(rows[5].find("░░░░"), std::string::npos);
  // rfind from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(rows[0].rfind("╔═", 0), 0u) << rows[0];

  tmux.send_keys({"Escape"});
  ASSERT_TRUE(tmux.wait_for("Abandona o sistema?", 5));
  tmux.send_keys({"S"});
  ASSERT_TRUE(tmux.wait_for("EXIT=", 10)) << "the program did not end";
  bool exit_ok = false, canon = false, echo = false;
  for (const std::string& row : tmux.capture()) {
    if (row.find("EXIT=0") != std::string::npos) exit_ok = true;
    // Whole-row equality matters, since a search for "icanon" would also accept "-icanon".
    if (row == "icanon") canon = true;
    if (row == "echo") echo = true;
  }
  EXPECT_TRUE(exit_ok);
  EXPECT_TRUE(canon) << "canonical mode not restored";
  EXPECT_TRUE(echo) << "echo not restored";
  EXPECT_TRUE(dir.exists("CORES.MEM"));
}

}  // namespace
}  // namespace lb

namespace lb {
namespace {

// Quit in the error alert ends the program with a non-zero status and the
// terminal given back, and one line on standard error says why, in the
// locale's language.
TEST(EndToEnd, QuitFromTheErrorAlertRestoresTheTerminal) {
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (access(program().c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  const struct {
    const char* locale;
    const char* trace;
  } cases[] = {
      {"LANG=pt_BR.UTF-8", "lumbrave: encerrado após erro: CORES.MEM é uma pasta, não um arquivo"},
      {"LANG=C.UTF-8", "lumbrave: ended after an error: CORES.MEM é uma pasta, não um arquivo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    testing::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("CORES.MEM").c_str(), 0755), 0);  // the colour file cannot be written
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they are unset to let each case choose
    // the language.
    std::string cmd = "cd " + dir.path() + " && env -u LC_ALL -u LC_MESSAGES -u LANGUAGE " + c.locale + " " +
                      program() +
                      "; echo EXIT=$?; stty -a | tr ' ' '\\n' | grep -x -e '-\\?icanon' -e '-\\?echo'; exec sleep 30";
    testing::TmuxSession tmux(cmd);
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("CORES.MEM", 10)) << "the error alert did not appear";
    ASSERT_TRUE(tmux.wait_for("Quit", 2));
    tmux.send_keys({"Q"});
    ASSERT_TRUE(tmux.wait_for("EXIT=", 10)) << "the program did not end";
    bool exit_one = false, canon = false;
    int traces = 0;
    std::string all;
    for (const std::string& row : tmux.capture()) {
      all += row + "\n";
      if (row.find("EXIT=1") != std::string::npos) exit_one = true;
      if (row == "icanon") canon = true;
      if (row.find("após erro") != std::string::npos || row.find("after an error") != std::string::npos) ++traces;
      if (row == c.trace) ++traces;
    }
    EXPECT_TRUE(exit_one);
    EXPECT_TRUE(canon) << "canonical mode not restored";
    EXPECT_EQ(traces, 2) << "one line, the alert's sentence:\n" << all;
  }
}

}  // namespace
}  // namespace lb
