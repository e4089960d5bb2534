// The command line: which action each argument list asks for, and what the
// program prints and returns for it before the terminal is touched.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace lb::app {
namespace {

using Action = CommandLine::Action;

CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "lumbrave");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, ArgumentsGiveTheirAction) {
  struct Case {
    std::vector<const char*> args;
    Action action;
    const char* folder;
    const char* error_part;
  };
  // `obra --help` keeps the folder read before the option, whereas the errors come back with none.
  // After "--", "-obra" is no longer tried as an option.
  const Case kCases[] = {
      {{}, Action::kRun, "", ""},
      {{"obra"}, Action::kRun, "obra", ""},
      {{"--", "-obra"}, Action::kRun, "-obra", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"-h"}, Action::kHelp, "", ""},
      {{"obra", "--help"}, Action::kHelp, "obra", ""},
      {{"--version"}, Action::kVersion, "", ""},
      {{"-V"}, Action::kVersion, "", ""},
      {{"--colour"}, Action::kError, "", "unknown option '--colour'"},
      {{"-x", "--help"}, Action::kError, "", "unknown option '-x'"},
      {{"a", "b"}, Action::kError, "", "only one folder"},
      {{""}, Action::kError, "", "empty"},
      {{"-"}, Action::kRun, "-", ""},
  };
  for (const Case& c : kCases) {
    std::string label;
    for (const char* a : c.args) label += std::string(a) + " ";
    SCOPED_TRACE(label);
    const CommandLine cli = parse(c.args);
    EXPECT_EQ(cli.action, c.action);
    EXPECT_EQ(cli.folder, c.folder);
    // An empty error_part is found at position 0 of any string, so this check constrains only the
    // error cases.
    EXPECT_NE(cli.error.find(c.error_part), std::string::npos) << cli.error;
  }
}

// What handle_command_line writes to out and err, and its status.
struct Handled {
  std::optional<int> status;
  std::string out, err;
};

Handled handle(const CommandLine& cli) {
  // Separate files for the two streams, so that text sent to the wrong one shows up in the tests.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Handled h;
  h.status = handle_command_line(cli, out, err);
  // Closes the file it has read, so it may be called only once for each stream.
  auto slurp = [](std::FILE* f) {
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    return text;
  };
  h.out = slurp(out);
  h.err = slurp(err);
  return h;
}

TEST(CommandLine, HelpAndVersionPrintToStandardOutputAndEndWithZero) {
  const Handled help = handle(parse({"--help"}));
  // An empty optional does not equal 0, so this also shows that the program would not go on to
  // start.
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: lumbrave [-h | --help] [-V | --version] [--] [FOLDER]\n", 0), 0u) << help.out;
  // The main output and every option are named.
  for (const char* named : {"LISTAGEM_<number>.PDF", "  -h, --help", "  -V, --version", "  --  "})
    EXPECT_NE(help.out.find(named), std::string::npos) << named << "\n" << help.out;
  EXPECT_EQ(help.err, "");
  const Handled version = handle(parse({"--version"}));
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("lumbrave ") + kVersion + "\n");
}

TEST(CommandLine, ErrorsAreOneLineOnStandardErrorWithStatusTwo) {
  testing::ScratchDir dir;
  // An existing plain file: stat succeeds on it, and the folder test is what turns it away.
  dir.write("DA12305.DBF", "x");
  // The commands are parsed while the table is built. The temporary string behind c_str() needs to
  // last only until parse returns, because the CommandLine holds its own copy of the folder.
  const struct {
    CommandLine cli;
    const char* expected;
  } kCases[] = {
      {parse({"--bogus"}), "lumbrave: unknown option '--bogus' (try 'lumbrave --help')\n"},
      {parse({"/nonexistent/obra"}), "lumbrave: /nonexistent/obra: No such file or directory\n"},
      {parse({dir.file("DA12305.DBF").c_str()}), nullptr},
  };
  for (const auto& c : kCases) {
    const Handled h = handle(c.cli);
    EXPECT_EQ(h.status, 2);
    EXPECT_EQ(h.out, "");
    // The scratch file's path differs from run to run, so its case carries a null text and is held
    // only to the status, the silent standard output and the line check.
    if (c.expected) {
      EXPECT_EQ(h.err, c.expected);
    }
    EXPECT_EQ(h.err.find('\n'), h.err.size() - 1) << h.err;  // exactly one line
  }
}

TEST(CommandLine, AFolderBecomesTheCurrentFolder) {
  testing::ScratchDir dir;
  char before[4096];
  // The current folder belongs to the whole process, so it is noted here to be put back after the
  // call.
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  const Handled h = handle(parse({dir.path().c_str()}));
  char after[4096];
  ASSERT_NE(::getcwd(after, sizeof after), nullptr);
  // Goes back before the results are checked, so a failed check below cannot leave later tests in
  // the scratch folder.
  ASSERT_EQ(::chdir(before), 0);
  EXPECT_FALSE(h.status.has_value());
  char real[4096];
  // getcwd reports a path free of symbolic links. The scratch path is resolved likewise, or a
  // temporary folder reached through a link would compare as different.
  ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
  EXPECT_STREQ(after, real);
  // With no folder given, the call returns empty before it reaches stat or chdir.
  EXPECT_FALSE(handle(parse({})).status.has_value());
}

}  // namespace
}  // namespace lb::app
