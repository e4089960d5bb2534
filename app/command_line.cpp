#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lb::app {
namespace {

constexpr const char* kUsage =
    "usage: lumbrave [--help] [--version] [FOLDER]\n"
    "\n"
    "Prices a public-works budget proposal (a dBASE III table D<number>.DBF)\n"
    "in a full-screen 80x25 text terminal.\n"
    "\n"
    "  FOLDER      run in FOLDER, which holds the proposal tables\n"
    "              (default: the current folder)\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Files in the folder: D<number>.DBF (proposals), compi.ntx and indice.ntx\n"
    "(working indexes), CORES.MEM (colours), AJUDA.TXT (help text, F1),\n"
    "relat1.TXT and relat1.DOC (the listing). See lumbrave(1).\n";

CommandLine error(std::string text) {
  CommandLine cli;
  cli.action = CommandLine::Action::kError;
  cli.error = std::move(text);
  return cli;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cli;
  bool options_done = false;
  bool have_folder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      cli.action = CommandLine::Action::kHelp;
      return cli;
    } else if (!options_done && (arg == "--version" || arg == "-V")) {
      cli.action = CommandLine::Action::kVersion;
      return cli;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return error("unknown option '" + arg + "' (try 'lumbrave --help')");
    } else if (have_folder) {
      return error("only one folder may be given (try 'lumbrave --help')");
    } else if (arg.empty()) {
      return error("the folder name is empty");
    } else {
      cli.folder = arg;
      have_folder = true;
    }
  }
  return cli;
}

std::optional<int> handle_command_line(const CommandLine& cli, std::FILE* out, std::FILE* err) {
  switch (cli.action) {
    case CommandLine::Action::kHelp:
      std::fputs(kUsage, out);
      return std::fflush(out) == 0 ? 0 : 1;
    case CommandLine::Action::kVersion:
      std::fprintf(out, "lumbrave %s\n", kVersion);
      return std::fflush(out) == 0 ? 0 : 1;
    case CommandLine::Action::kError:
      std::fprintf(err, "lumbrave: %s\n", cli.error.c_str());
      return 2;
    case CommandLine::Action::kRun:
      break;
  }
  if (cli.folder.empty()) return std::nullopt;
  struct stat st {};
  if (::stat(cli.folder.c_str(), &st) != 0) {
    std::fprintf(err, "lumbrave: %s: %s\n", cli.folder.c_str(), std::strerror(errno));
    return 2;
  }
  if (!S_ISDIR(st.st_mode)) {
    std::fprintf(err, "lumbrave: %s: not a folder\n", cli.folder.c_str());
    return 2;
  }
  if (::chdir(cli.folder.c_str()) != 0) {
    std::fprintf(err, "lumbrave: %s: %s\n", cli.folder.c_str(), std::strerror(errno));
    return 2;
  }
  return std::nullopt;
}

}  // namespace lb::app
