/*
 * Runs a list that holds the screen until the user leaves it: a ScrollWindow tracks the current
 * entry and the rows in view, while a loop draws, waits for one key and applies it until the
 * result is no longer -1. Each key is offered first to the caller's hook, then to the hot keys,
 * the movement keys and last the list's own keys. Entries are 0-based inside and 1-based towards
 * the caller and its hooks.
 */
#include "runtime/form/pick_list.h"

#include <algorithm>

#include "runtime/core/coord.h"
#include "runtime/form/scroll_window.h"
#include "runtime/keys/key_codes.h"

namespace lb::form {
namespace {

// Only a to z change; bytes above 127 stay as they are, so accented letters match by exact byte.
unsigned char upper_ascii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// The next entry after `from` (0-based), wrapping, whose first character
// equals `key` ignoring case; -1 when none does.
int next_starting_with(const std::vector<std::string>& texts, int from, int key) {
  const unsigned char want = upper_ascii(static_cast<unsigned char>(key));
  const int n = static_cast<int>(texts.size());
  // The last step comes back to `from` itself, so a sole match is found again in place.
  for (int step = 1; step <= n; ++step) {
    const int i = (from + step) % n;
    const std::string& t = texts[static_cast<size_t>(i)];
    if (!t.empty() && upper_ascii(static_cast<unsigned char>(t[0])) == want) return i;
  }
  return -1;
}

}  // namespace

int achoice(Runtime& rt, double top, double left, double bottom, double right, const std::vector<std::string>& texts,
            double initial, std::string_view procedure, const std::function<void()>& shown,
            const PickListHooks& hooks) {
  const int count = static_cast<int>(texts.size());
  if (count == 0) return 0;

  const int row0 = coord(top), col0 = coord(left);
  const int rows = std::max(coord(bottom) - row0 + 1, 1);
  const size_t width = static_cast<size_t>(std::max(coord(right) - col0 + 1, 0));

  ScrollWindow window(rows, count);
  // Limited while still a double, before the cast to int: of 20 entries, 99 gives index 19 and 7.9
  // gives index 6.
  const double start = initial < 1 ? 1 : initial;
  window.go_to(start > count ? count - 1 : static_cast<int>(start) - 1);
  window.show_current_at_top();

  console::Screen& screen = rt.console.screen();
  const bool cursor_was_visible = screen.cursor_visible();
  screen.set_cursor_visible(false);

  // -1 while the list waits; the position returned once it is left.
  int result = -1;
  std::string row_text;
  // The highlight is drawn only while the list waits: an entry chosen with
  // Enter is drawn again in the standard pair before the list returns.
  auto draw = [&] {
    for (int r = 0; r < rows; ++r) {
      const int line = window.line_at_row(r);
      row_text.assign(width, ' ');
      uint8_t attr = rt.console.standard();
      if (line >= 0) {
        const std::string& t = texts[static_cast<size_t>(line)];
        row_text.replace(0, std::min(t.size(), width), t, 0, std::min(t.size(), width));
        if (line == window.current() && result < 0) attr = rt.console.enhanced();
      }
      screen.put(row0 + r, col0, row_text, attr);
    }
    screen.set_cursor(row0 + window.current_row(), col0);
  };

  // Moves the highlight to `hit` (0-based), scrolling only when it is out of view.
  auto move_to = [&](int hit) {
    // Judged by the window as last drawn, so before go_to changes the current entry.
    const bool in_view = hit >= window.top() && hit <= window.bottom();
    window.go_to(hit);
    if (!in_view) window.show_current_at_top();
  };

  bool first = true;
  while (result < 0) {
    draw();
    if (hooks.highlighted) hooks.highlighted(window.current() + 1);
    if (first && shown) {
      rt.console.refresh();
      shown();
    }
    first = false;
    const int key = rt.keyboard.wait_key();
    if (hooks.key) {
      if (std::optional<int> to = hooks.key(key, window.current() + 1)) {
        // The hook may have shown the cursor again.
        screen.set_cursor_visible(false);
        // With 8 entries, an answer of 107 becomes 8, index 7. The early return for an empty list
        // keeps the clamp's bounds in order.
        move_to(std::clamp(*to, 1, count) - 1);
        continue;
      }
    }
    // Tried before the movement keys, so an action bound to one of those replaces the movement.
    if (rt.keyboard.run_hot_key(key, keys::HotKeyContext{std::string(procedure), 0, {}})) {
      screen.set_cursor_visible(false);
      continue;
    }
    if (std::optional<ScrollMove> move = list_movement(key)) {
      window.apply(*move);
      continue;
    }
    switch (key) {
      case keys::kEnter:
        result = window.current() + 1;
        break;
      case keys::kEsc:
      case keys::kLeft:
      case keys::kRight:
        result = 0;
        break;
      default:
        if (keys::is_printable(key)) {
          const int hit = next_starting_with(texts, window.current(), key);
          if (hit >= 0) move_to(hit);
        }
        break;
    }
  }
  // With `result` positive, draw() leaves out the highlight; after Esc, Left or Right it is 0 and
  // the highlight stays on the screen.
  if (result > 0) draw();
  screen.set_cursor_visible(cursor_was_visible);
  return result;
}

}  // namespace lb::form
