// The runtime's default error handler: an alert that names the error and lets
// the user quit, retry or go on with a default, as the error allows.
#pragma once

#include <string>
#include <vector>

#include "runtime/core/status.h"
#include "runtime/runtime.h"

namespace lb::form {

// The choices offered for the error, in this order: "Quit", then "Retry"
// when the error can be retried, then "Default" when it has a default.
std::vector<std::string> error_choices(const Error& error);

// Shows the error's text (error_text(), wrapped) in an alert and
// returns the action chosen. Esc never quits: it counts as Retry where the
// error allows that, and otherwise the alert asks again.
ErrorAction ask_error_action(Runtime& rt, const Error& error);

// Makes ask_error_action the runtime's error handler, so that Runtime::raise
// and Runtime::attempt report through it (Quit then ends the program).
void install_default_error_handler(Runtime& rt);

}  // namespace lb::form
