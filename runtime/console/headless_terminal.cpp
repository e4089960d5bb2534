/*
 * Replays scripted keys and stop signals against a virtual clock, where a stop already in force
 * comes before anything still queued.
 */
#include "runtime/console/headless_terminal.h"

#include "runtime/keys/key_codes.h"

namespace lb::console {

std::optional<int> HeadlessTerminal::read_key(double timeout) {
  if (stop_ != 0) return keys::kHangup;
  if (script_.empty()) throw ScriptExhausted();
  Step& next = script_.front();
  // A negative timeout waits without limit. Otherwise the time waited is taken off the step: 5
  // seconds less 2 leaves 3.
  if (timeout >= 0 && next.after > timeout) {
    next.after -= timeout;
    clock_.advance(timeout);
    return std::nullopt;
  }
  clock_.advance(next.after);
  const Step step = next;
  script_.pop_front();
  if (step.signal != 0) {
    stop_ = step.signal;
    return keys::kHangup;
  }
  return step.key;
}

}  // namespace lb::console
