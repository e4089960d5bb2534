// `cmake --install` into a scratch prefix: the program, its manual page, its
// Portuguese catalogue and the sample help text land there, the page renders with `man -l` without warnings, and the
// installed program runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/interop/fixtures/external_tools.h"
#include "tests/support/scratch_dir.h"

namespace lb {
namespace {

TEST(Install, ProgramAndManualPageGoIntoThePrefix) {
  if (access((std::string(LUMBRAVE_BINARY_DIR) + "/lumbrave").c_str(), X_OK) != 0) GTEST_SKIP() << "program not built";
  testing::ScratchDir prefix;
  const auto installed =
      interop::run_command({LUMBRAVE_CMAKE_COMMAND, "--install", LUMBRAVE_BINARY_DIR, "--prefix", prefix.path()}, true);
  ASSERT_EQ(installed.status, 0) << installed.out;

  const std::string program = prefix.file("bin/lumbrave");
  EXPECT_EQ(access(program.c_str(), X_OK), 0) << installed.out;
  const auto version = interop::run_command({program, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "lumbrave 1.03\n");

  // The catalogue is installed and found from the installed program.
  EXPECT_TRUE(interop::path_exists(prefix.file("share/locale/pt_BR/LC_MESSAGES/lumbrave.mo"))) << installed.out;
  for (const char* locale : {"LANG=pt_BR.UTF-8", "LANG=pt_PT.UTF-8", "LANG=en_US.UTF-8"}) {
    const auto help =
        interop::run_command({"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "-u", "LANGUAGE", locale, program, "--help"});
    EXPECT_EQ(help.status, 0);
    const char* start = std::string(locale).find("pt_") != std::string::npos ? "uso: lumbrave" : "usage: lumbrave";
    EXPECT_EQ(help.out.rfind(start, 0), 0u) << locale << ": " << help.out;
  }

  EXPECT_EQ(testing::read_file(prefix.file("share/doc/lumbrave/AJUDA.TXT")),
            testing::read_file(std::string(LUMBRAVE_SOURCE_DIR) + "/scripts/demo-data/AJUDA.TXT"));

  const std::string page = prefix.file("share/man/man1/lumbrave.1");
  ASSERT_TRUE(interop::path_exists(page)) << installed.out;
  if (interop::run_command({"sh", "-c", "command -v man"}).status != 0) GTEST_SKIP() << "man is not installed";
  const auto warnings = interop::run_command(
      {"sh", "-c", "MANWIDTH=80 man --warnings -l " + interop::shell_quote(page) + " 2>&1 >/dev/null"});
  EXPECT_EQ(warnings.out, "") << "troff warnings";
  const auto shown =
      interop::run_command({"sh", "-c", "MANWIDTH=80 man -l " + interop::shell_quote(page) + " | col -b"});
  ASSERT_EQ(shown.status, 0);
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES", "DOCUMENT OPENER", "ENVIRONMENT", "EXIT STATUS"})
    EXPECT_NE(shown.out.find(std::string("\n") + section + "\n"), std::string::npos) << "no section " << section;
  EXPECT_NE(shown.out.find("lumbrave - price a public-works budget proposal"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("CORES.MEM"), std::string::npos);
}

}  // namespace
}  // namespace lb
