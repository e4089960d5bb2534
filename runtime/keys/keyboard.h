// The keyboard as the program sees it: INKEY-style waits, LASTKEY and the
// hot keys (SETKEY) that only the interactive widgets act on.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "runtime/keys/key_source.h"

namespace lb::keys {

// What a waiting widget hands a hot-key action: the routine that runs it,
// a line number and the name of the variable it edits (upper case).
struct HotKeyContext {
  std::string procedure;
  int line = 0;
  std::string variable;
};

using HotKeyAction = std::function<void(const HotKeyContext&)>;

// Thrown by the waits (and Runtime::check_interrupt) when the program must
// end at once: the terminal hung up or reached end of input (signal 0), or a
// stop signal arrived. The run unwinds, closes every table as at a normal
// end and exits with exit_status().
struct Stopped {
  int signal = 0;
  // 1 after a hang-up or end of input; 128 plus the signal number after a
  // stop signal, as a shell reports a program the signal ended.
  int exit_status() const { return signal == 0 ? 1 : 128 + signal; }
};

class Keyboard {
 public:
  // Keys come from `source`; `show` brings the screen up to date before
  // every wait.
  Keyboard(KeySource& source, std::function<void()> show) : source_(source), show_(std::move(show)) {}

  // INKEY(seconds): shows the screen, then waits up to `seconds` for a key;
  // below 0.01 seconds (0 included) waits for ever. The key is consumed and
  // becomes LASTKEY; 0 when the time ran out. Hot keys are not acted on.
  // Throws Stopped instead of waiting once a stop was asked for, and when
  // the terminal goes away while waiting.
  int inkey(double seconds);
  // The wait of an interactive widget: for ever, the key becomes LASTKEY.
  int wait_key() { return inkey(0); }
  int lastkey() const { return lastkey_; }
  void set_lastkey(int key) { lastkey_ = key; }

  // SETKEY(code, action); an empty action removes the binding.
  void set_hot_key(int code, HotKeyAction action);
  // The action bound to `code`, or nullptr.
  const HotKeyAction* hot_key(int code) const;
  // Runs the action bound to `key`, if any, and says whether the key was a
  // hot key. Widgets call this for every key they read. Actions may open
  // widgets that run hot keys in turn; beyond kMaxHotKeyDepth nested actions
  // a hot key is swallowed instead, so that a key held down cannot exhaust
  // the stack.
  bool run_hot_key(int key, const HotKeyContext& context);
  static constexpr int kMaxHotKeyDepth = 16;

 private:
  KeySource& source_;
  std::function<void()> show_;
  int lastkey_ = 0;
  int hot_depth_ = 0;
  std::map<int, HotKeyAction> hot_;
};

}  // namespace lb::keys
