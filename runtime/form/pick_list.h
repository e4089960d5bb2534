// The pick list (ACHOICE): a window of entry texts in which the user moves a
// highlight and chooses one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.h"

namespace lb::form {

// What a caller adds to a pick list, beside the list's own behaviour.
struct PickListHooks {
  // Runs each time the list has been drawn and is about to wait for a key,
  // with the highlighted position (1-based): a panel that follows the
  // highlight is drawn here, in the same frame as the list.
  std::function<void(int position)> highlighted;
  // Offered every key before the list's own keys and hot keys: nothing when
  // the key is not the caller's; otherwise the position (1-based, brought
  // within the list) to highlight, shown as a typed letter's move shows it.
  std::function<std::optional<int>(int key, int position)> key;
};

// ACHOICE(top, left, bottom, right, texts, , , initial): shows `texts` in the
// window (corners included), each cut or filled with blanks to its width, in
// the standard pair, the highlighted one in the enhanced pair; rows below the
// last entry are blank. The cursor is hidden while the list is open.
// `initial` (1-based) is brought within the list; the highlighted entry is
// shown on the window's first row unless it is among the last entries a
// window holds, which are then shown together.
// Keys: Up/Down by one entry, stopping at the ends; PgUp/PgDn by a window
// less one row, so one entry of the old window stays in view, clamped at the
// ends (ScrollWindow::apply); Home and Ctrl+PgUp the first entry, End and
// Ctrl+PgDn the last; Ctrl+Home and Ctrl+End the first and last entry shown;
// a printable character the next entry after the highlighted one, wrapping,
// whose first character equals it ignoring case. Enter returns the
// highlighted position, with that entry drawn again in the standard pair, so
// the list stays on the screen with no entry highlighted; Esc, Left and
// Right return 0. A hot key runs its action (handed `procedure`) and the list stays
// open, drawn again. An empty list returns 0 at once, without waiting.
// `shown`, when given, runs once the list is first drawn and on the
// terminal, before the first key is read (work that can wait until the user
// sees the list, such as making earlier writes durable). `hooks`: what a
// caller adds (PickListHooks).
int achoice(Runtime& rt, double top, double left, double bottom, double right, const std::vector<std::string>& texts,
            double initial = 1, std::string_view procedure = {}, const std::function<void()>& shown = {},
            const PickListHooks& hooks = {});

}  // namespace lb::form
