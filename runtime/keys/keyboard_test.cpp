// The keyboard waits on a key source of their own (no console): what a wait
// returns, and how a stop or a hang-up ends it.
#include "runtime/keys/keyboard.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <deque>

#include "runtime/keys/key_codes.h"

namespace lb::keys {
namespace {

class ScriptedSource : public KeySource {
 public:
  std::deque<int> keys;
  int stop = 0;
  int reads = 0;
  std::optional<int> read_key(double) override {
    ++reads;
    if (stop != 0 || keys.empty()) return kHangup;
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  int stop_requested() const override { return stop; }
};

TEST(Keyboard, ShowsTheScreenThenReturnsTheKeyAsLastkey) {
  ScriptedSource source;
  int shown = 0;
  Keyboard keyboard(source, [&] { ++shown; });
  source.keys = {'a', kF1};
  EXPECT_EQ(keyboard.wait_key(), 'a');
  EXPECT_EQ(keyboard.inkey(1.0), kF1);
  EXPECT_EQ(keyboard.lastkey(), kF1);
  EXPECT_EQ(shown, 2);
}

TEST(Keyboard, StopOrHangUpEndsTheWait) {
  struct Case {
    int stop_before;  // a stop asked for before the wait
    int status;
    int reads;
  };
  for (const Case c : {Case{SIGTERM, 128 + SIGTERM, 0}, Case{0, 1, 1}}) {
    ScriptedSource source;
    Keyboard keyboard(source, nullptr);
    source.stop = c.stop_before;
    try {
      keyboard.wait_key();
      ADD_FAILURE() << "the wait returned";
    } catch (const Stopped& stopped) {
      EXPECT_EQ(stopped.exit_status(), c.status);
    }
    // A stop asked for while the program worked ends the next wait before it reads.
    EXPECT_EQ(source.reads, c.reads);
  }
}

}  // namespace
}  // namespace lb::keys
