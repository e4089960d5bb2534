/*
 * Splits the command line into two steps: one turns argv into a CommandLine value, the other acts
 * on it. Parsing stops at the first argument that settles the outcome and stores a complaint
 * already translated, so the text domain must be selected before parsing, not just before
 * printing. Acting prints a text or changes the folder, and yields an exit status, or an empty
 * optional when the run should go on.
 */
#include "app/command_line.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lb::app {
namespace {

// The help text, in the language of the environment (command_line_language.h).
const char* usage_text() {
  return gettext(
      "usage: lumbrave [-h | --help] [-V | --version] [--] [FOLDER]\n"
      "\n"
      "Prices a public-works budget proposal (a dBASE III table D<number>.DBF)\n"
      "in a full-screen 80x25 text terminal.\n"
      "\n"
      "  FOLDER          run in FOLDER, which holds the proposal tables\n"
      "                  (default: the current folder)\n"
      "  -h, --help      show this text and exit\n"
      "  -V, --version   show the version and exit\n"
      "  --              end of the options: what follows is the folder,\n"
      "                  even when it begins with \"-\"\n"
      "\n"
      "Files in the folder: D<number>.DBF (proposals), compi.ntx and indice.ntx\n"
      "(working indexes), CORES.MEM (colours), AJUDA.TXT (help text, F1),\n"
      "relat1.TXT and relat1.DOC (the listing), LISTAGEM_<number>.PDF (the\n"
      "listing as a PDF, the document handed over). See lumbrave(1).\n");
}

// `pattern` (translated) with its one "%s" replaced by `arg`.
std::string with_arg(const char* pattern, const std::string& arg) {
  // The lookup comes before the replacement, because the catalogue knows the text only with its
  // "%s" in place.
  std::string text = gettext(pattern);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, arg);
  return text;
}

// Why a folder cannot be used; the common causes in the catalogue's words.
std::string folder_problem(int err) {
  switch (err) {
    case ENOENT:
      return gettext("No such file or directory");
    case EACCES:
      return gettext("Permission denied");
    case ENOTDIR:
      return gettext("Not a directory");
    default:
      return std::strerror(err);
  }
}

// Starts from a fresh CommandLine, so a folder already read is dropped: `obra --bogus` gives
// kError with an empty folder.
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
      // Returning at once leaves later arguments unread: `--help --bogus` shows the help, while
      // `-x --help` fails on "-x" first.
      cli.action = CommandLine::Action::kHelp;
      return cli;
    } else if (!options_done && (arg == "--version" || arg == "-V")) {
      cli.action = CommandLine::Action::kVersion;
      return cli;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1, misses this branch and is taken as a folder name.
      return error(with_arg("unknown option '%s' (try 'lumbrave --help')", arg));
    } else if (have_folder) {
      return error(gettext("only one folder may be given (try 'lumbrave --help')"));
    } else if (arg.empty()) {
      // handle_command_line reads an empty folder as "none given", so without this refusal
      // `lumbrave ""` would quietly run in the current folder.
      return error(gettext("the folder name is empty"));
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
      std::fputs(usage_text(), out);
      // Flushing here lets a write failure that surfaces only when the buffer is emptied turn the
      // status into 1.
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
    // Copied at once, since later library calls may change errno.
    const int why = errno;
    std::fprintf(err, "lumbrave: %s: %s\n", cli.folder.c_str(), folder_problem(why).c_str());
    return 2;
  }
  // stat follows symbolic links, so a link to a folder passes this test.
  if (!S_ISDIR(st.st_mode)) {
    std::fprintf(err, "lumbrave: %s: %s\n", cli.folder.c_str(), gettext("not a folder"));
    return 2;
  }
  // A folder that stat can describe may still refuse entry, for example without search permission.
  // Once this succeeds, relative file names in the whole process resolve in the new folder.
  if (::chdir(cli.folder.c_str()) != 0) {
    const int why = errno;
    std::fprintf(err, "lumbrave: %s: %s\n", cli.folder.c_str(), folder_problem(why).c_str());
    return 2;
  }
  return std::nullopt;
}

}  // namespace lb::app
