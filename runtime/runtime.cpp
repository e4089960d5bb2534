#include "runtime/runtime.h"

namespace lb {

Runtime::Runtime(console::Terminal& terminal, platform::Clock& clk)
    : clock(clk),
      console(terminal),
      keyboard(terminal, [this] { console.refresh(); }),
      tables(settings, &clk),
      console_is_color_(terminal.is_color()) {}

ErrorAction Runtime::raise(const Error& error) {
  ErrorAction action = error_handler ? error_handler(error) : ErrorAction::Quit;
  if (action == ErrorAction::Retry && !error.can_retry) action = ErrorAction::Quit;
  if (action == ErrorAction::Default && !error.can_default) action = ErrorAction::Quit;
  if (action == ErrorAction::Quit) throw QuitProgram{1};
  return action;
}

void Runtime::check_interrupt() const {
  if (const int signal = console.terminal().stop_requested()) throw keys::Stopped{signal};
}

int Runtime::run(const std::function<void(Runtime&)>& routine) {
  int status = 0;
  try {
    routine(*this);
    return 0;
  } catch (const QuitProgram& quit) {
    status = quit.status;
  } catch (const keys::Stopped& stopped) {
    status = stopped.exit_status();
  }
  // The stop has been acted on. A table whose data cannot be made durable
  // is offered to the user (Retry) while the terminal is there; when it is
  // gone, another stop comes or the user gives up, it is named after the end.
  console.terminal().clear_stop();
  Status closed = tables.close_all();
  while (!closed.ok()) {
    try {
      if (raise(closed.error()) != ErrorAction::Retry) break;
    } catch (const keys::Stopped&) {
      break;
    } catch (const QuitProgram&) {
      break;
    }
    closed = tables.close_all();
  }
  if (!closed.ok()) exit_notes.push_back(closed.error().message());
  return status;
}

}  // namespace lb
