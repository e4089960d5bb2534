#include "runtime/runtime.h"

#include <exception>
#include <new>
#include <string>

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

namespace {

// A failure the program cannot go on from, as the default error handler
// shows it (Quit its one choice), and as it is named after the end.
Error ending_error(ErrorKind kind, std::string detail) {
  Error e;
  e.kind = kind;
  e.detail = std::move(detail);
  e.allow(Allowed::QuitOnly);
  return e;
}

}  // namespace

void Runtime::tell_ending(const Error& error) {
  try {
    exit_notes.push_back(error.message() + ": a operação foi interrompida e as tabelas fechadas");
    (void)raise(error);
  } catch (const QuitProgram&) {
  } catch (const keys::Stopped&) {
  } catch (const std::exception&) {  // no memory even for the alert
  }
  quit_reason.clear();  // exit_notes says it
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
  } catch (const std::bad_alloc&) {
    status = 1;
    tell_ending(ending_error(ErrorKind::Memory, ""));
  } catch (const std::exception& e) {
    status = 1;
    tell_ending(ending_error(ErrorKind::Internal, e.what()));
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
