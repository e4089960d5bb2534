// `cmake --install` into a scratch prefix: the program, its manual page, its
// Portuguese catalogue and the sample help text land there, the page renders with `man -l` without warnings, and the
// installed program runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "tests/e2e/tmux_session.h"
#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

// One install into a scratch prefix serves the whole test, and each later check reads or runs
// something from that tree. The manual page checks come last because a missing man skips the test,
// and GTEST_SKIP returns at once: a check placed after it would not run on such a machine.
TEST(Install, ProgramAndManualPageGoIntoThePrefix) {
  if (access((std::string(LUMBRAVE_BINARY_DIR) + "/lumbrave").c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  testing::ScratchDir prefix;
  const auto installed =
      interop::run_command({LUMBRAVE_CMAKE_COMMAND, "--install", LUMBRAVE_BINARY_DIR, "--prefix", prefix.path()}, true);
  ASSERT_EQ(installed.status, 0) << installed.out;

  const std::string program = prefix.file("bin/lumbrave");
  EXPECT_EQ(access(program.c_str(), X_OK), 0) << installed.out;
  // The whole output is compared, newline included, so a new version number must be changed here
  // too.
  const auto version = interop::run_command({program, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "lumbrave 1.03\n");

  // The catalogue is installed and found from the installed program.
  EXPECT_TRUE(interop::path_exists(prefix.file("share/locale/pt_BR/LC_MESSAGES/lumbrave.mo"))) << installed.out;
  // Only the pt_BR catalogue is looked for above, yet pt_PT must give the Portuguese text as well;
  // en_US must give the English one.
  for (const char* locale : {"LANG=pt_BR.UTF-8", "LANG=pt_PT.UTF-8", "LANG=en_US.UTF-8"}) {
    // LC_ALL, LC_MESSAGES and LANGUAGE take precedence over LANG when messages are looked up, so
    // they are removed; otherwise the caller's own settings would choose the language.
    const auto help =
        interop::run_command({"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANGUAGE", locale, program, "--help"});
    EXPECT_EQ(help.status, 0);
    const char* start = std::string(locale).find("pt_") != std::string::npos ? "uso: lumbrave" : "usage: lumbrave";
    // Searching backwards from position 0 can match only there, so this is a prefix test: 0 when
    // the output begins with the text, npos otherwise.
    EXPECT_EQ(help.out.rfind(start, 0), 0u) << locale << ": " << help.out;
  }

  EXPECT_EQ(testing::read_file(prefix.file("share/lumbrave/AJUDA.TXT")),
            testing::read_file(std::string(LUMBRAVE_SOURCE_DIR) + "/scripts/demo-data/AJUDA.TXT"));
  const std::string keytest = prefix.file("bin/lumbrave-keytest");
  EXPECT_EQ(access(keytest.c_str(), X_OK), 0) << installed.out;
  // The key tester speaks the locale's language and gives its own name, not its path.
  for (const auto& [locale, start] : {std::pair{"LANG=C.UTF-8", "usage: lumbrave-keytest [-h | --help]\nShows,"},
                                      std::pair{"LANG=pt_BR.UTF-8", "uso: lumbrave-keytest [-h | --help]\nMostra,"}}) {
    // The expected text runs past the first newline, so it covers both the usage line and the
    // first word of the description. The tool is started by its full path, which must not appear
    // in the usage line.
    const auto usage =
        interop::run_command({"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANGUAGE", locale, keytest, "--help"});
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out.rfind(start, 0), 0u) << locale << ": " << usage.out;
  }

  const std::string page = prefix.file("share/man/man1/lumbrave.1");
  ASSERT_TRUE(interop::path_exists(page)) << installed.out;
  const std::string keytest_page = prefix.file("share/man/man1/lumbrave-keytest.1");
  ASSERT_TRUE(interop::path_exists(keytest_page)) << installed.out;
  if (interop::run_command({"sh", "-c", "command -v man"}).status != 0) GTEST_SKIP() << "man is not installed";
  // The order of the redirections matters: stderr goes to the captured output first, then the page
  // itself is discarded. The other way round both would be lost and the check would pass on
  // anything.
  const auto keytest_warnings = interop::run_command(
      {"sh", "-c", "MANWIDTH=80 man --warnings -l " + interop::shell_quote(keytest_page) + " 2>&1 >/dev/null"});
  EXPECT_EQ(keytest_warnings.out, "") << "troff warnings";
  const auto warnings = interop::run_command(
      {"sh", "-c", "MANWIDTH=80 man --warnings -l " + interop::shell_quote(page) + " 2>&1 >/dev/null"});
  EXPECT_EQ(warnings.out, "") << "troff warnings";
  // col -b drops the backspace overstrikes used for bold and underline, which would otherwise
  // split the words searched for below.
  const auto shown =
      interop::run_command({"sh", "-c", "MANWIDTH=80 man -l " + interop::shell_quote(page) + " | col -b"});
  ASSERT_EQ(shown.status, 0);
  // The newlines on both sides demand a heading alone on its line at the left margin, not the same
  // word inside a sentence.
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES", "DOCUMENT OPENER", "ENVIRONMENT", "EXIT STATUS"})
    EXPECT_NE(shown.out.find(std::string("\n") + section + "\n"), std::string::npos) << "no section " << section;
  EXPECT_NE(shown.out.find("lumbrave - price a public-works budget proposal"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("CORES.MEM"), std::string::npos);
  EXPECT_NE(shown.out.find("lumbrave-keytest(1)"), std::string::npos);
}

// F1 in a proposal folder without AJUDA.TXT: the installed program shows the
// help text of its data folder; with none there (LUMBRAVE_DATA_DIR empty),
// the one of LUMBRAVE_HELP_DIR; with neither, the support texts.
TEST(Install, InstalledHelpTextIsFound) {
  if (access((std::string(LUMBRAVE_BINARY_DIR) + "/lumbrave").c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  if (!testing::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  // The program runs in folder, which stays empty so that no local AJUDA.TXT is found; own holds
  // the user's text.
  testing::ScratchDir prefix, folder, own;
  const auto installed =
      interop::run_command({LUMBRAVE_CMAKE_COMMAND, "--install", LUMBRAVE_BINARY_DIR, "--prefix", prefix.path()}, true);
  ASSERT_EQ(installed.status, 0) << installed.out;
  own.write("AJUDA.TXT", "AJUDA DO USUARIO\r\n");
  // env goes unquoted into the shell line, so it may hold several words, with -u options before
  // assignments. An unset LUMBRAVE_DATA_DIR leaves the installed folder in use, an empty one means
  // none. The first case also sets LUMBRAVE_HELP_DIR, so it shows that the installed text wins.
  struct Case {
    const char* what;
    std::string env;
    const char* shown;
  } const cases[] = {
      {"the installed help text", "-u LUMBRAVE_DATA_DIR LUMBRAVE_HELP_DIR=" + own.path(), "LUMBRAVE - TEXTO DE"},
      {"the user's folder", "LUMBRAVE_DATA_DIR= LUMBRAVE_HELP_DIR=" + own.path(), "AJUDA DO USUARIO"},
      {"the support texts", "-u LUMBRAVE_HELP_DIR LUMBRAVE_DATA_DIR=", "LIGUE PARA O SUPORTE TECNICO."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The echo puts the exit status on the screen, and the sleep keeps the session open long
    // enough to read it.
    testing::TmuxSession tmux("cd " + interop::shell_quote(folder.path()) + " && env " + c.env +
                              " TERM=xterm LANG=C.UTF-8 " + interop::shell_quote(prefix.file("bin/lumbrave")) +
                              "; echo EXIT=$?; exec sleep 30");
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("MENSAGEM:", 10));
    tmux.send_keys({"F1"});
    EXPECT_TRUE(tmux.wait_for(c.shown, 5)) << "F1 did not show " << c.shown;
    if (std::string(c.shown).starts_with("LIGUE")) {
      // The second support text, then the message line cleared: the menu waits again.
      EXPECT_TRUE(tmux.wait_for("DUVIDAS: CONSULTE OS RESPONSAVEIS", 5));
      auto showing = [&] {
        for (const std::string& row : tmux.capture())
          if (row.find("DUVIDAS") != std::string::npos) return true;
        return false;
      };
      // At most 100 polls 50 ms apart, about 5 seconds. S is sent only after this wait, since it
      // has to reach the menu and not the message.
      for (int i = 0; i < 100 && showing(); ++i) usleep(50 * 1000);
    } else {
      // The help text is in a panel over the menu, which must be closed before S can leave the
      // program.
      tmux.send_keys({"Escape"});
    }
    tmux.send_keys({"S"});  // leaves from the main menu
    EXPECT_TRUE(tmux.wait_for("EXIT=0", 10));
  }
}

}  // namespace
}  // namespace lb
