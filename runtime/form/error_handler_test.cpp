/*
 * Drives the default error handler through a headless terminal and checks the choices offered, the
 * action each key gives, the rows the alert shows and the way Runtime::raise and Runtime::attempt
 * behave once the handler is installed. Keys are pushed before the call that reads them, because
 * the alert waits for its answer inside that call.
 */
#include "runtime/form/error_handler.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "runtime/console/headless_terminal.h"
#include "runtime/keys/key_codes.h"
#include "tests/support/runtime_rig.h"

namespace lb::form {
namespace {

using namespace lb::keys;

struct HandlerRig : testing::RuntimeRig {};

// The kind and EACCES together select the sentence about permission that the tests look for; only
// the two flags vary.
Error create_error(bool retry, bool fallback) {
  Error e;
  e.kind = ErrorKind::Create;
  e.operation = "__MVSAVE";
  e.file = "CORES.MEM";
  e.detail = "create: Permission denied";
  e.step = "create";
  e.os_error = EACCES;
  e.can_retry = retry;
  e.can_default = fallback;
  return e;
}

TEST(ErrorHandler, ChoicesFollowWhatTheErrorAllows) {
  using V = std::vector<std::string>;
  EXPECT_EQ(error_choices(create_error(true, true)), (V{"Quit", "Retry", "Default"}));
  EXPECT_EQ(error_choices(create_error(true, false)), (V{"Quit", "Retry"}));
  EXPECT_EQ(error_choices(create_error(false, true)), (V{"Quit", "Default"}));
  EXPECT_EQ(error_choices(create_error(false, false)), (V{"Quit"}));
}

TEST(ErrorHandler, KeysGiveActions) {
  struct Case {
    const char* what;
    bool retry, fallback;
    std::vector<int> keys;
    ErrorAction action;
  };
  // Positions depend on the flags: without Retry the list is Quit, Default, so a single Right
  // reaches Default. In the last row 'r' matches no choice and is passed over, and Enter then
  // takes Quit.
  const Case cases[] = {
      {"Enter on Quit", true, true, {kEnter}, ErrorAction::Quit},
      {"letter R", true, true, {'r'}, ErrorAction::Retry},
      {"letter D", true, true, {'d'}, ErrorAction::Default},
      {"Right twice", true, true, {kRight, kRight, kEnter}, ErrorAction::Default},
      {"Default second when no retry", false, true, {kRight, kEnter}, ErrorAction::Default},
      {"Esc retries", true, true, {kEsc}, ErrorAction::Retry},
      {"Esc asks again without retry", false, true, {kEsc, kEsc, 'd'}, ErrorAction::Default},
      {"only Quit", false, false, {kEsc, 'r', kEnter}, ErrorAction::Quit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case, so that no key or quit_reason carries over from the one before.
    HandlerRig rig;
    for (int k : c.keys) rig.terminal.push(k);
    EXPECT_EQ(ask_error_action(rig.rt, create_error(c.retry, c.fallback)), c.action);
    // Nothing pending proves that the alert read every key, such as both Esc presses before 'd'.
    EXPECT_EQ(rig.terminal.pending(), 0u);
    // Quit leaves the sentence for the trace on standard error.
    EXPECT_EQ(rig.rt.quit_reason, c.action == ErrorAction::Quit ? "Sem permissão para gravar CORES.MEM nesta pasta" : "");
  }
}

TEST(ErrorHandler, AlertSaysWhatFailedThenTheOperation) {
  HandlerRig rig;
  rig.terminal.push('r');
  ask_error_action(rig.rt, create_error(true, true));
  const console::Screen& shown = rig.terminal.shown();
  // The sentence, the operation on the line below it, a blank line, the choices.
  int at = 0;
  // The box's top row depends on its height, so the sentence is searched for instead of expected
  // at a fixed row.
  while (at < console::kRows &&
         shown.row_text(at).find("Sem permissão para gravar CORES.MEM nesta pasta") == std::string::npos)
    ++at;
  // Stops the test here if the sentence was not found, before rows below it are read.
  ASSERT_LT(at + 3, console::kRows) << shown.text();
  EXPECT_NE(shown.row_text(at + 1).find("(__MVSAVE)"), std::string::npos) << shown.text();
  // Four blanks separate the words: one from each button and two from the gap.
  EXPECT_NE(shown.row_text(at + 3).find(" Quit    Retry    Default "), std::string::npos) << shown.text();
}

TEST(ErrorHandler, InstalledHandlerDrivesRaiseAndAttempt) {
  HandlerRig rig;
  install_default_error_handler(rig.rt);

  int calls = 0;
  rig.terminal.push('r');
  // The first call fails, 'r' asks for a retry and the second call succeeds, hence two calls.
  Status s = rig.rt.attempt([&]() -> Status { return ++calls == 1 ? Status(create_error(true, true)) : Status(); });
  EXPECT_TRUE(s);
  EXPECT_EQ(calls, 2);

  rig.terminal.push('d');
  // After Default the operation still counts as not done, so the result is false.
  EXPECT_FALSE(rig.rt.attempt([] { return Status(create_error(true, true)); }));

  rig.terminal.push('q');
  EXPECT_THROW(rig.rt.raise(create_error(true, true)), QuitProgram);
}

}  // namespace
}  // namespace lb::form
