/*
 * Prompts collect in rt.prompts through at_prompt, which also paints them, until menu_to takes the
 * whole list and runs one selection over it. menu_to then repeats three steps, drawing, waiting
 * for a key and acting on it, while `result` is negative; 0 or a prompt number ends the loop. The
 * named variable carries the choice in and out: it is read at the start, written before a hot
 * key's action, read again after it, and written once more at the end.
 */
#include "runtime/form/menu.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/core/coord.h"
#include "runtime/keys/key_codes.h"

namespace lb::form {
namespace {

char upper_ascii(unsigned char c) {
  return static_cast<char>((c >= 'a' && c <= 'z') ? c - 32 : c);
}

// The comparisons are made on the double, before the cast, so a value too large for int never
// reaches it. With four prompts 7 gives 4, 2.7 is cut to 2, and a null pointer or a value that is
// no number gives 1.
int clamp_choice(const Value* v, int count) {
  int choice = 1;
  if (v && is_number(*v)) {
    double d = std::get<Number>(*v).value;
    if (d > count)
      choice = count;
    else if (d >= 1)
      choice = static_cast<int>(d);
  }
  return choice;
}

// The first prompt whose first non-blank character equals the key's, both in
// upper case; 0 when none does.
int hot_letter(const std::vector<PendingPrompt>& prompts, int key) {
  // Key codes above 255 are not characters; without this test the cast would fold them onto
  // letters, 321 becoming 'A' (65).
  if (key < 1 || key > 255) return 0;
  char want = upper_ascii(static_cast<unsigned char>(key));
  for (size_t i = 0; i < prompts.size(); ++i) {
    const std::string& t = prompts[i].text;
    size_t first = t.find_first_not_of(' ');
    if (first != std::string::npos && upper_ascii(static_cast<unsigned char>(t[first])) == want)
      return static_cast<int>(i) + 1;
  }
  return 0;
}

// The keys that move the highlight.
bool is_movement(int key) {
  switch (key) {
    case keys::kDown:
    case keys::kRight:
    case keys::kUp:
    case keys::kLeft:
    case keys::kHome:
    case keys::kEnd:
      return true;
    default:
      return false;
  }
}

}  // namespace

void at_prompt(Runtime& rt, double row, double col, std::string_view prompt, std::string_view message) {
  rt.console.say(row, col, prompt);
  rt.prompts.push_back(PendingPrompt{row, col, std::string(prompt), std::string(message)});
}

int menu_to(Runtime& rt, std::string_view name, std::string_view procedure) {
  std::vector<PendingPrompt> prompts;
  // The swap empties the shared list before any hot key's action can run, so a menu opened by that
  // action starts with its own prompts only.
  prompts.swap(rt.prompts);
  const int count = static_cast<int>(prompts.size());
  // Leaves before the variable is created or assigned, so an empty menu does not disturb it.
  if (count == 0) return 0;

  const std::string var = memvar::VarStore::canonical(name);
  const bool own_variable = !rt.vars.exists(var);
  // The starting value false is not a number, so the highlight begins on prompt 1.
  if (own_variable) rt.vars.declare_public(var, false);

  console::Screen& screen = rt.console.screen();
  const bool cursor_was_visible = screen.cursor_visible();
  screen.set_cursor_visible(false);

  // The message this menu wrote last, so that it can be blanked.
  int msg_col = -1;
  size_t msg_len = 0;

  // Draws the prompts with `current` highlighted; with `message`, also its
  // message. The message goes with a highlight the menu moves, not with a
  // redraw after a hot key's action, which may have cleared the row on purpose.
  auto draw = [&](int current, bool message) {
    for (int i = 0; i < count; ++i) {
      const PendingPrompt& p = prompts[static_cast<size_t>(i)];
      screen.put(coord(p.row), coord(p.col), p.text, i + 1 == current ? rt.console.enhanced() : rt.console.standard());
    }
    const PendingPrompt& hi = prompts[static_cast<size_t>(current - 1)];
    // A prompt without a message writes nothing and blanks nothing: the message of the earlier
    // highlight stays.
    if (message && rt.settings.message_row > 0 && !hi.message.empty()) {
      int row = rt.settings.message_row;
      if (msg_col >= 0) screen.put(row, msg_col, std::string(msg_len, ' '), rt.console.standard());
      int col =
          rt.settings.message_center ? coord((console::kCols - 1 - static_cast<double>(hi.message.size())) / 2) : 0;
      // A message longer than the row gives a negative column; it starts at column 0 instead.
      if (col < 0) col = 0;
      screen.put(row, col, hi.message, rt.console.standard());
      msg_col = col;
      msg_len = hi.message.size();
    }
    screen.set_cursor(coord(hi.row), coord(hi.col));
  };

  int current = clamp_choice(rt.vars.find(var), count);
  int result = -1;
  bool message = true;  // the first highlight writes its message
  while (result < 0) {
    draw(current, message);
    message = false;
    int key = rt.keyboard.wait_key();
    if (rt.keyboard.hot_key(key)) {
      // The action must find the current choice in the variable and may change it, so it is stored
      // first and read back within the prompts afterwards. `message` is still false here, which
      // keeps the next draw off the message row.
      rt.vars.assign(var, Number{static_cast<double>(current), 10, 0});
      rt.keyboard.run_hot_key(key, keys::HotKeyContext{std::string(procedure), 0, var});
      current = clamp_choice(rt.vars.find(var), count);
      continue;
    }
    message = is_movement(key);
    switch (key) {
      case keys::kDown:
      case keys::kRight:
        if (current < count)
          ++current;
        else if (rt.settings.wrap)
          current = 1;
        break;
      case keys::kUp:
      case keys::kLeft:
        if (current > 1)
          --current;
        else if (rt.settings.wrap)
          current = count;
        break;
      case keys::kHome:
        current = 1;
        break;
      case keys::kEnd:
        current = count;
        break;
      case keys::kEnter:
      case keys::kPgUp:
      case keys::kPgDn:
        result = current;
        break;
      case keys::kEsc:
        result = 0;
        break;
      default:
        // A matching letter both moves the highlight and chooses; any other key leaves `result`
        // negative and the loop goes on.
        if (int hit = hot_letter(prompts, key)) {
          current = hit;
          result = hit;
        }
        break;
    }
  }
  // After a hot letter this is the first draw with the chosen prompt highlighted. Esc skips it, so
  // the last highlight stays on the screen.
  if (result > 0) draw(result, true);
  rt.vars.assign(var, Number{static_cast<double>(result), 10, 0});
  if (own_variable) rt.vars.release(var);
  screen.set_cursor_visible(cursor_was_visible);
  return result;
}

}  // namespace lb::form
