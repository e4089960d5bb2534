#include "runtime/form/error_handler.h"

#include "runtime/form/alert.h"
#include "runtime/form/error_text.h"

namespace lb::form {

std::vector<std::string> error_choices(const Error& error) {
  std::vector<std::string> choices{"Quit"};
  if (error.can_retry) choices.push_back("Retry");
  if (error.can_default) choices.push_back("Default");
  return choices;
}

ErrorAction ask_error_action(Runtime& rt, const Error& error) {
  const std::vector<std::string> choices = error_choices(error);
  while (true) {
    const int chosen = alert(rt, error_text(error), choices);
    if (chosen == 0) {
      // Esc: leaving the program on a key that elsewhere only cancels would
      // lose the user's work, so it retries when it can and asks again otherwise.
      if (error.can_retry) return ErrorAction::Retry;
      continue;
    }
    const std::string& choice = choices[static_cast<size_t>(chosen - 1)];
    if (choice == "Retry") return ErrorAction::Retry;
    if (choice == "Default") return ErrorAction::Default;
    if (rt.quit_reason.empty()) rt.quit_reason = error_sentence(error);
    return ErrorAction::Quit;
  }
}

void install_default_error_handler(Runtime& rt) {
  rt.error_handler = [&rt](const Error& error) { return ask_error_action(rt, error); };
}

}  // namespace lb::form
