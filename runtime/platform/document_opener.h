// Opening a finished document: with the command LUMBRAVE_OPENER names, or
// with the desktop's application for its extension (xdg-open where it is
// installed, else the mailcap viewer) when there is a desktop to show it
// on. The program is started with an argument vector (no shell) and waited
// for.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lb::platform {

// How the hand-off of a document went.
enum class OpenOutcome {
  Opened,     // the opener ran and reported success
  NoOpener,   // neither xdg-open nor a mailcap viewer is installed, or LUMBRAVE_OPENER's program is not found
  Failed,     // the opener could not be started, or reported failure
  NoDisplay,  // no desktop (neither DISPLAY nor WAYLAND_DISPLAY) and no LUMBRAVE_OPENER: nothing was run
};

struct OpenResult {
  OpenResult() = default;
  OpenResult(OpenOutcome o, std::string d, std::string c = {})
      : outcome(o), detail(std::move(d)), command(std::move(c)) {}
  OpenOutcome outcome = OpenOutcome::Opened;
  std::string detail;   // which program ran and how it ended, for messages
  std::string command;  // the program LUMBRAVE_OPENER named, as named; empty for the desktop's opener
};

// The variable that names the command to open documents with.
inline constexpr const char* kOpenerVariable = "LUMBRAVE_OPENER";

// LUMBRAVE_OPENER's value as an argument vector: its words, split at blanks
// and tabs, taken as they stand (no shell: no quotes, no variables, no ';').
std::vector<std::string> opener_words(const std::string& value);

// What opening `document` runs, from the environment's values (nullptr when
// unset): `opener` (LUMBRAVE_OPENER) set to a word or more runs its words
// with the document as one more argument, its program looked for in the
// absolute folders of `path_list` (a name holding '/' is taken as the path
// it is); otherwise, with `display` or `wayland` set and not empty, the
// desktop's opener (opener_command). `refused` says why nothing runs when
// `argv` is empty (NoOpener, NoDisplay); `command` is LUMBRAVE_OPENER's
// program.
struct OpenPlan {
  std::vector<std::string> argv;
  OpenOutcome refused = OpenOutcome::NoOpener;
  std::string command;
};
OpenPlan plan_opening(const std::string& document, const char* opener, const char* display, const char* wayland,
                      const std::string& path_list);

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

// Whether open_with_desktop(document) would start a program now (the
// environment names or offers one); when not, it returns at once.
bool opener_would_run(const std::string& document);

// The program's opener: plan_opening() with the environment's values, then
// run_and_wait().
OpenResult open_with_desktop(const std::string& document);

}  // namespace lb::platform
