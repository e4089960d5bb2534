// A stop signal (SIGINT, SIGTERM, SIGHUP) in a headless run: the run ends
// through the same path as a hang-up, with 128 plus the signal as status,
// whether the stop came while a widget waited or while the program worked.
#include <gtest/gtest.h>
#include <signal.h>

#include "runtime/keys/key_codes.h"
#include "tests/support/program_harness.h"

namespace lb {
namespace {

using testing::ProgramHarness;

TEST(StopSignal, WhileTheMainMenuWaitsEndsTheRun) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    ProgramHarness h;
    h.key(keys::kDown);
    h.terminal().push_stop(sig, 0.5);
    h.key('S');  // never read: the stop comes first
    ASSERT_TRUE(h.run_main()) << sig;
    EXPECT_EQ(h.exit_status(), 128 + sig);
    EXPECT_EQ(h.terminal().pending(), 1u);
  }
}

TEST(StopSignal, AskedForWhileWorkingEndsTheRunAtTheNextWait) {
  ProgramHarness h;
  h.terminal().request_stop(SIGTERM);
  h.key(keys::kEnter);
  ASSERT_TRUE(h.run_main());
  EXPECT_EQ(h.exit_status(), 128 + SIGTERM);
  // Start-up ran to its first wait: the colour scheme file was written.
  EXPECT_TRUE(h.dir().exists("CORES.MEM"));
  // The stop was acted on; a new one is seen again.
  EXPECT_FALSE(h.rt().interrupted());
  h.terminal().request_stop(SIGINT);
  EXPECT_TRUE(h.rt().interrupted());
  EXPECT_THROW(h.rt().check_interrupt(), keys::Stopped);
}

TEST(StopSignal, HangUpKeyEndsWithStatusOne) {
  ProgramHarness h;
  h.key(keys::kHangup);
  ASSERT_TRUE(h.run_main());
  EXPECT_EQ(h.exit_status(), 1);
  EXPECT_FALSE(h.rt().interrupted());
}

}  // namespace
}  // namespace lb
