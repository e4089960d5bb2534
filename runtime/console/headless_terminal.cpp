#include "runtime/console/headless_terminal.h"

namespace lb::console {

std::optional<int> HeadlessTerminal::read_key(double timeout) {
  if (script_.empty()) throw ScriptExhausted();
  Step& next = script_.front();
  if (timeout >= 0 && next.after > timeout) {
    next.after -= timeout;
    clock_.advance(timeout);
    return std::nullopt;
  }
  clock_.advance(next.after);
  int key = next.key;
  script_.pop_front();
  return key;
}

}  // namespace lb::console
