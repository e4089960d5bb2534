#include "runtime/keys/keyboard.h"

#include "runtime/keys/key_codes.h"

namespace lb::keys {

int Keyboard::inkey(double seconds) {
  // A stop asked for while the program worked is acted on before the next
  // wait: the run unwinds between whole operations, never inside one.
  if (const int signal = source_.stop_requested()) throw Stopped{signal};
  if (show_) show_();
  std::optional<int> key = source_.read_key(seconds < 0.01 ? -1.0 : seconds);
  if (!key) return 0;
  // The terminal went away or a stop arrived while waiting: nobody is left
  // to answer, so the program ends cleanly (tables closed while unwinding,
  // terminal restored by main).
  if (*key == kHangup) throw Stopped{source_.stop_requested()};
  lastkey_ = *key;
  return *key;
}

void Keyboard::set_hot_key(int code, HotKeyAction action) {
  if (action)
    hot_[code] = std::move(action);
  else
    hot_.erase(code);
}

const HotKeyAction* Keyboard::hot_key(int code) const {
  auto it = hot_.find(code);
  return it == hot_.end() ? nullptr : &it->second;
}

bool Keyboard::run_hot_key(int key, const HotKeyContext& context) {
  const HotKeyAction* action = hot_key(key);
  if (!action) return false;
  if (hot_depth_ >= kMaxHotKeyDepth) return true;
  HotKeyAction copy = *action;  // the action may rebind keys while it runs
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(++d) {}
    ~Depth() { --depth; }
  } nested(hot_depth_);
  copy(context);
  return true;
}

}  // namespace lb::keys
