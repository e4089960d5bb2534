// Opening a finished document with the desktop's application for its
// extension: xdg-open where it is installed, else the mailcap viewer. The
// program is started with an argument vector (no shell) and waited for.
#pragma once

#include <string>
#include <vector>

namespace lb::platform {

// How the hand-off of a document went.
enum class OpenOutcome {
  Opened,    // the opener ran and reported success
  NoOpener,  // neither xdg-open nor a mailcap viewer is installed
  Failed,    // the opener could not be started, or reported failure
};

struct OpenResult {
  OpenOutcome outcome = OpenOutcome::Opened;
  std::string detail;  // which program ran and how it ended, for messages
};

// The folders of `path_list` (a PATH value, ':' separated) that are absolute,
// in order: an empty or relative entry would find a program in the proposal
// folder.
std::vector<std::string> absolute_folders(const std::string& path_list);

// The first executable file named `program` in the absolute folders of
// `path_list`. Empty when there is none.
std::string find_program(const std::string& program, const std::string& path_list);

// The argument vector that opens `document` with what `path_list` offers:
// {xdg-open, document}, else {run-mailcap, --action=view, document}; empty
// when neither is found.
std::vector<std::string> opener_command(const std::string& document, const std::string& path_list);

// Runs `argv` (argv[0] a path) and waits for it: Opened on exit status 0,
// Failed otherwise. The child has the program's environment with PATH made
// of the absolute folders of `path_list` alone, since the opener looks for
// programs in turn. As system(3) does, the program ignores SIGINT and
// SIGQUIT while it waits: Ctrl+C and Ctrl+\ typed in a viewer on the
// terminal are the viewer's (the child takes them as the program found
// them). A stop signal (SIGTERM, SIGHUP) is not acted on here: it is left
// for the program once the opener has ended.
OpenResult run_and_wait(const std::vector<std::string>& argv, const std::string& path_list);

// The program's opener: opener_command() with the environment's PATH, then
// run_and_wait().
OpenResult open_with_desktop(const std::string& document);

}  // namespace lb::platform
