// The program's command line: --help, --version and an optional folder to run in.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace lb::app {

// Version number printed by --version; the standard screen shows "Versao " and it.
inline constexpr const char* kVersion = "1.03";

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  std::string folder;  // empty: the current folder
  std::string error;   // one line, for kError
};

// Reads argv without touching the terminal or the file system.
CommandLine parse_command_line(int argc, const char* const* argv);

// Acts on what the command line asks before the program starts: prints the
// help or the version to `out` (status 0), or a one-line error to `err`
// (status 2); for a run in a folder, changes into it (status 2 with a message
// when that fails). Empty when the program should start.
std::optional<int> handle_command_line(const CommandLine& cli, std::FILE* out, std::FILE* err);

}  // namespace lb::app
