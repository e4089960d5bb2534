#include "runtime/platform/document_opener.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace lb::platform {

std::string find_program(const std::string& program, const std::string& path_list) {
  size_t start = 0;
  while (start <= path_list.size()) {
    size_t end = path_list.find(':', start);
    if (end == std::string::npos) end = path_list.size();
    const std::string dir = path_list.substr(start, end - start);
    start = end + 1;
    // Empty and relative entries would find a program in the proposal folder.
    if (dir.empty() || dir[0] != '/') continue;
    const std::string candidate = dir + "/" + program;
    struct stat st {};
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

OpenResult run_and_wait(const std::vector<std::string>& argv) {
  if (argv.empty()) return {OpenOutcome::NoOpener, "no program to open documents"};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (err != 0) return {OpenOutcome::Failed, argv[0] + ": " + std::strerror(err)};
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {OpenOutcome::Failed, argv[0] + ": " + std::strerror(errno)};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {OpenOutcome::Opened, argv[0]};
  if (WIFEXITED(status))
    return {OpenOutcome::Failed, argv[0] + " ended with status " + std::to_string(WEXITSTATUS(status))};
  return {OpenOutcome::Failed, argv[0] + " ended by signal " + std::to_string(WTERMSIG(status))};
}

OpenResult open_with_desktop(const std::string& document) {
  const char* path = std::getenv("PATH");
  return run_and_wait(opener_command(document, path ? path : "/usr/local/bin:/usr/bin:/bin"));
}

}  // namespace lb::platform
