// The program: the command line, then MAIN on the real terminal, in the current
// folder or the one named on the command line.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <libintl.h>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/command_line_language.h"
#include "app/main_program.h"
#include "runtime/console/tty_terminal.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/files.h"
#include "runtime/platform/signals.h"
#include "ui/help_folders.h"

namespace {

int run(int argc, char** argv) {
  std::optional<lb::app::CommandLineLanguage> language;
  language.emplace(lb::app::catalogue_folder(lb::platform::program_folder()), std::getenv("LC_ALL"),
                   std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  if (auto status = lb::app::handle_command_line(lb::app::parse_command_line(argc, argv), stdout, stderr))
    return *status;
  lb::platform::reset_inherited_signals();
  std::string code_page_warning;
  (void)lb::ui::help_code_page(std::getenv(lb::ui::kCodePageVariable), &code_page_warning);
  if (!code_page_warning.empty())
    std::fprintf(stderr, "lumbrave: %s %s\n", gettext("warning:"), code_page_warning.c_str());
  lb::platform::RealClock clock;
  std::string error;
  auto terminal = lb::console::TtyTerminal::open(clock, error);
  if (!terminal) {
    std::fprintf(stderr, "lumbrave: %s\n", error.c_str());
    return 2;
  }
  // The screen speaks its own texts; the programs it starts get the
  // environment as it was.
  language.reset();
  int status = 0;
  std::vector<std::string> notes;
  std::string quit_reason;
  {
    lb::Runtime rt(*terminal, clock);
    status = lb::app::run_program(rt);
    notes = std::move(rt.exit_notes);
    quit_reason = std::move(rt.quit_reason);
  }
  terminal.reset();
  // Why the run ended, and what could not be done on the way out, now that
  // the terminal is the shell's again; in the command line's language.
  language.emplace(lb::app::catalogue_folder(lb::platform::program_folder()), std::getenv("LC_ALL"),
                   std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  if (!quit_reason.empty())
    std::fprintf(stderr, "lumbrave: %s %s\n", gettext("ended after an error:"), quit_reason.c_str());
  for (const std::string& note : notes) std::fprintf(stderr, "lumbrave: %s\n", note.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A failure that got past the run: the tables and the terminal have been
  // closed and restored on the way here.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    lb::console::TtyTerminal::restore_now();
    std::fputs("lumbrave: memória insuficiente; o programa terminou\n", stderr);
  } catch (const std::exception& e) {
    lb::console::TtyTerminal::restore_now();
    std::fprintf(stderr, "lumbrave: erro inesperado (%s); o programa terminou\n", e.what());
  }
  return 1;
}
