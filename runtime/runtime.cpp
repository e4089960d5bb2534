#include "runtime/runtime.h"

namespace lb {

Runtime::Runtime(console::Terminal& terminal, platform::Clock& clk)
    : clock(clk),
      console(terminal),
      keyboard(console),
      tables(settings, &clk),
      console_is_color_(terminal.is_color()) {}

ErrorAction Runtime::raise(const Error& error) {
  ErrorAction action = error_handler ? error_handler(error) : ErrorAction::Quit;
  if (action == ErrorAction::Retry && !error.can_retry) action = ErrorAction::Quit;
  if (action == ErrorAction::Default && !error.can_default) action = ErrorAction::Quit;
  if (action == ErrorAction::Quit) throw QuitProgram{1};
  return action;
}

}  // namespace lb
