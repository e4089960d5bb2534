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

// The first executable file named `program` in the folders of `path_list`
// (a PATH value, ':' separated). Empty and relative entries are passed over,
// so that no program is taken from the current folder.
// Empty when there is none.
std::string find_program(const std::string& program, const std::string& path_list);

// The argument vector that opens `document` with what `path_list` offers:
// {xdg-open, document}, else {run-mailcap, --action=view, document}; empty
// when neither is found.
std::vector<std::string> opener_command(const std::string& document, const std::string& path_list);

// Runs `argv` (argv[0] a path) and waits for it: Opened on exit status 0,
// Failed otherwise.
OpenResult run_and_wait(const std::vector<std::string>& argv);

// The program's opener: opener_command() with the environment's PATH, then
// run_and_wait().
OpenResult open_with_desktop(const std::string& document);

}  // namespace lb::platform
