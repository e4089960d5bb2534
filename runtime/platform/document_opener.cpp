/*
 * Decides which program is to show a document, then starts it and waits for it to end. Deciding is
 * kept apart from running: plan_opening works on environment values passed to it and yields an
 * argument vector or a refusal, and run_and_wait is what starts a process. open_with_desktop reads
 * PATH once and hands the same text to both, so the search for the opener and the child's own PATH
 * rest on the same folders. An empty argument vector means throughout that nothing is to run.
 */
#include "runtime/platform/document_opener.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace lb::platform {

std::vector<std::string> absolute_folders(const std::string& path_list) {
  std::vector<std::string> folders;
  size_t start = 0;
  // The last entry ends at size(), which puts start at size() + 1 and ends the loop.
  // "/bin:usr:/opt" (13 characters) gives starts 0, 5, 9, then 14, and keeps "/bin" and "/opt".
  while (start <= path_list.size()) {
    size_t end = path_list.find(':', start);
    if (end == std::string::npos) end = path_list.size();
    std::string dir = path_list.substr(start, end - start);
    start = end + 1;
    if (!dir.empty() && dir[0] == '/') folders.push_back(std::move(dir));
  }
  return folders;
}

std::string find_program(const std::string& program, const std::string& path_list) {
  for (const std::string& dir : absolute_folders(path_list)) {
    const std::string candidate = dir + "/" + program;
    struct stat st {};
    // The regular file test matters because a directory can pass X_OK too, where it means leave to
    // search it.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

std::vector<std::string> opener_command(const std::string& document, const std::string& path_list) {
  if (std::string xdg = find_program("xdg-open", path_list); !xdg.empty()) return {xdg, document};
  if (std::string mailcap = find_program("run-mailcap", path_list); !mailcap.empty()) {
    return {mailcap, "--action=view", document};
  }
  return {};
}

std::vector<std::string> opener_words(const std::string& value) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    const size_t start = i;
    while (i < value.size() && value[i] != ' ' && value[i] != '\t') ++i;
    // Blanks at the end leave i equal to start, so they add no empty word.
    if (i > start) words.push_back(value.substr(start, i - start));
  }
  return words;
}

OpenPlan plan_opening(const std::string& document, const char* opener, const char* display, const char* wayland,
                      const std::string& path_list) {
  OpenPlan plan;
  // A null or blank value has no words and falls through to the desktop; one word is enough to
  // rule the desktop out, even when its program is not found.
  if (std::vector<std::string> words = opener_words(opener ? opener : ""); !words.empty()) {
    // Set before the program is checked, so that a refusal can still name it.
    plan.command = words[0];
    const std::string program =
        words[0].find('/') != std::string::npos ? words[0] : find_program(words[0], path_list);
    struct stat st {};
    if (program.empty() || ::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(program.c_str(), X_OK) != 0)
      return plan;  // NoOpener
    // The path found replaces the name because posix_spawn does not search PATH.
    words[0] = program;
    words.push_back(document);
    plan.argv = std::move(words);
    return plan;
  }
  const bool desktop = (display && *display) || (wayland && *wayland);
  if (!desktop) {
    plan.refused = OpenOutcome::NoDisplay;
    return plan;
  }
  plan.argv = opener_command(document, path_list);
  return plan;
}

namespace {

// The program's environment with PATH set to `path`.
std::vector<std::string> child_environment(const std::string& path) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // Every PATH entry is dropped, so the one added below is the only one the child sees.
    if (std::strncmp(*e, "PATH=", 5) != 0) env.emplace_back(*e);
  }
  env.push_back("PATH=" + path);
  return env;
}

// The pointers borrow from `strings`, which must outlive them unchanged; the closing null is how
// posix_spawn finds the end.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (const std::string& s : strings) p.push_back(const_cast<char*>(s.c_str()));
  p.push_back(nullptr);
  return p;
}

// SIGINT and SIGQUIT ignored while it lives, as they were found again after.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int_);
    sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

  // The signals a child is to take with their default action: those that
  // were not ignored before.
  sigset_t for_child_default() const {
    // An ignored signal stays ignored across exec, so without this set the child would inherit the
    // SIG_IGN installed above.
    sigset_t set;
    sigemptyset(&set);
    if (!ignored(old_int_)) sigaddset(&set, SIGINT);
    if (!ignored(old_quit_)) sigaddset(&set, SIGQUIT);
    return set;
  }

 private:
  // sa_handler holds a meaningful value only without SA_SIGINFO, so the flag is tested first.
  static bool ignored(const struct sigaction& a) { return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN; }
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

}  // namespace

OpenResult run_and_wait(const std::vector<std::string>& argv, const std::string& path_list) {
  if (argv.empty()) return {OpenOutcome::NoOpener, "no program to open documents"};
  const std::vector<std::string> folders = absolute_folders(path_list);
  std::string path;
  for (const std::string& f : folders) path += (path.empty() ? "" : ":") + f;
  const std::vector<std::string> env = child_environment(path);
  std::vector<char*> args = pointers(argv), envp = pointers(env);

  // Stands before the spawn so that Ctrl+C cannot end the program between start and wait; each
  // return restores the old actions.
  const InterruptsIgnored ignored;
  posix_spawnattr_t attr;
  if (const int err = posix_spawnattr_init(&attr); err != 0) return {OpenOutcome::Failed, std::strerror(err)};
  const sigset_t defaults = ignored.for_child_default();
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Without this flag the signal set given above has no effect.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, args[0], nullptr, &attr, args.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (err != 0) return {OpenOutcome::Failed, argv[0] + ": " + std::strerror(err)};
  int status = 0;
  // A signal handler may interrupt the wait; trying again keeps the child from being left
  // unreaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {OpenOutcome::Failed, argv[0] + ": " + std::strerror(errno)};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {OpenOutcome::Opened, argv[0]};
  if (WIFEXITED(status))
    return {OpenOutcome::Failed, argv[0] + " ended with status " + std::to_string(WEXITSTATUS(status))};
  return {OpenOutcome::Failed, argv[0] + " ended by signal " + std::to_string(WTERMSIG(status))};
}

namespace {

std::string environment_path() {
  const char* env_path = std::getenv("PATH");
  // The fallback is for an unset PATH; an empty one is kept and offers no folders.
  return env_path ? env_path : "/usr/local/bin:/usr/bin:/bin";
}

OpenPlan plan_from_environment(const std::string& document, const std::string& path) {
  return plan_opening(document, std::getenv(kOpenerVariable), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                      path);
}

}  // namespace

bool opener_would_run(const std::string& document) {
  return !plan_from_environment(document, environment_path()).argv.empty();
}

OpenResult open_with_desktop(const std::string& document) {
  const std::string path = environment_path();
  const OpenPlan plan = plan_from_environment(document, path);
  OpenResult result;
  if (plan.argv.empty()) {
    result.outcome = plan.refused;
    result.detail = plan.refused == OpenOutcome::NoDisplay ? "no desktop to open documents on"
                                                           : plan.command.empty() ? "no program to open documents"
                                                                                  : plan.command + ": not found";
  } else {
    result = run_and_wait(plan.argv, path);
  }
  // Set last, since assigning run_and_wait's result replaces the whole struct and leaves command
  // empty.
  result.command = plan.command;
  return result;
}

}  // namespace lb::platform
