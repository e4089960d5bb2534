#include "runtime/form/read.h"

#include <vector>

#include "runtime/keys/key_codes.h"
#include "runtime/runtime.h"

namespace lb::form {
namespace {

// Where the read goes when the cursor leaves a field.
enum class Move { Next, Down, Prev, First, End, Escape };

// Where the runtime shows insert mode when the scoreboard setting is on.
constexpr int kScoreboardRow = 0;
constexpr int kScoreboardCol = 60;
constexpr std::string_view kInsertMark = "<insert>";

void show_editing(Runtime& rt, const Get& g) {
  console::Screen& screen = rt.console.screen();
  screen.put(g.row(), g.col(), g.buffer(), rt.console.enhanced());
  int col = g.col() + g.pos();
  screen.set_cursor(g.row(), col > console::kCols - 1 ? console::kCols - 1 : col);
  screen.set_cursor_visible(true);
}

void show_insert_mode(Runtime& rt, bool insert) {
  if (!rt.settings.scoreboard) return;
  rt.console.screen().put(kScoreboardRow, kScoreboardCol, insert ? kInsertMark : std::string(kInsertMark.size(), ' '),
                          rt.console.standard());
}

// Writes the field's edited value; false when the write was refused and the
// user chose to go on without it.
bool write_back(Runtime& rt, const Get& g) {
  Value v = g.edited_value();
  while (true) {
    Status s = g.value_ref().set(v);
    if (s.ok()) return true;
    if (rt.raise(s.error()) == ErrorAction::Default) return false;
  }
}

// Edits one field until a key moves the cursor out of it; `key` receives
// that key.
Move edit_field(Runtime& rt, Get& g, const ReadOptions& options, bool& insert, int& key) {
  g.begin_edit();
  while (true) {
    show_editing(rt, g);
    key = rt.keyboard.wait_key();
    if (rt.keyboard.run_hot_key(key, keys::HotKeyContext{std::string(options.procedure), options.line, g.name()}))
      continue;
    if (options.exit_key && options.exit_key(key)) return Move::Escape;
    switch (key) {
      case keys::kEnter:
      case keys::kTab:
        return Move::Next;
      case keys::kDown:
        return Move::Down;
      case keys::kUp:
      case keys::kShiftTab:
        return Move::Prev;
      case keys::kCtrlHome:
        return Move::First;
      case keys::kPgUp:
      case keys::kPgDn:
      case keys::kCtrlW:
        return Move::End;
      case keys::kEsc:
        return Move::Escape;
      case keys::kLeft:
        g.left();
        break;
      case keys::kRight:
        g.right();
        break;
      case keys::kHome:
        g.home();
        break;
      case keys::kEnd:
        g.end();
        break;
      case keys::kBackspace:
        g.backspace();
        break;
      case keys::kDel:
        g.del();
        break;
      case keys::kIns:
        insert = !insert;
        show_insert_mode(rt, insert);
        break;
      default:
        // A refused character changes nothing. The terminal layer has no
        // bell, so the bell setting has nothing to sound.
        if (g.type(key, insert) == Edit::Completed) {
          show_editing(rt, g);
          return Move::Next;
        }
        break;
    }
  }
}

}  // namespace

bool read_modal(Runtime& rt, GetList& gets, const ReadOptions& options) {
  std::vector<size_t> order;
  for (size_t i = 0; i < gets.size(); ++i)
    if (gets[i].editable()) order.push_back(i);
  if (order.empty()) return false;

  console::Screen& screen = rt.console.screen();
  const bool cursor_was_visible = screen.cursor_visible();
  bool insert = false;
  bool updated = false;
  int ending_key = 0;
  size_t cur = 0;
  const size_t last = order.size() - 1;

  while (true) {
    Get& g = gets[order[cur]];
    int key = 0;
    Move move = edit_field(rt, g, options, insert, key);
    ending_key = key;
    if (move != Move::Escape && g.changed() && write_back(rt, g)) updated = true;
    draw_field(rt, g, rt.console.enhanced());

    bool done = false;
    switch (move) {
      case Move::Next:
        if (cur == last)
          done = true;
        else
          ++cur;
        break;
      case Move::Down:
        if (cur < last)
          ++cur;
        else
          done = options.arrows_exit;
        break;
      case Move::Prev:
        if (cur > 0)
          --cur;
        else
          done = options.arrows_exit;
        break;
      case Move::First:
        cur = 0;
        break;
      case Move::End:
      case Move::Escape:
        done = true;
        break;
    }
    if (done) break;
  }

  if (insert) show_insert_mode(rt, false);
  screen.set_cursor_visible(cursor_was_visible);
  // An error alert or a hot-key action may have read keys of its own; the
  // read's caller asks for the key that ended the read.
  rt.keyboard.set_lastkey(ending_key);
  return updated;
}

}  // namespace lb::form
