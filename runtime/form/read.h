// The read (READMODAL): edits the pending entry fields one after another
// with the keyboard until a key ends it.
#pragma once

#include <functional>
#include <string_view>

#include "runtime/form/get.h"

namespace lb {
class Runtime;
}

namespace lb::form {

struct ReadOptions {
  // Name of the routine that runs the read and a line number, handed to
  // hot-key actions together with the edited field's variable name.
  std::string_view procedure;
  int line = 0;
  // READEXIT: Up on the first field and Down on the last end the read. Off,
  // as the runtime starts, they stay on that field.
  bool arrows_exit = false;
  // A key for which this returns true ends the read at once, before the field
  // sees it: nothing is written (as with Esc) and LASTKEY is that key.
  std::function<bool(int key)> exit_key;
};

// READMODAL: edits the fields of `gets` that hold a text or a number, in
// order, starting with the first. Keys:
// - printable characters go into the field as its picture admits them (a
//   refused one changes nothing); typing into the last position completes
//   the field without Enter;
// - Left, Right, Home, End move the cursor over the positions that take
//   characters; Backspace and Del delete; Ins toggles insert and overwrite
//   (overwrite at the start of every read);
// - Enter and Tab (and a completed field) go to the next field and, from the
//   last, end the read; Up and Shift+Tab go to the previous field, Down to
//   the next; Ctrl+Home to the first;
// - PgUp, PgDn and Ctrl+W (Ctrl+End) end the read;
// - Esc ends the read and leaves the field being edited as it was;
// - a key bound as a hot key runs its action and the read goes on with the
//   field redrawn (the action sees the values as last written).
// A field's value is written, through its reference, only when the user
// changed it, at the moment the cursor leaves that field (Esc excepted). A
// refused write (for example a value too wide for a table field) is handed to
// the runtime's error handler: Retry writes again, Default leaves the value
// as it was, Quit leaves the program. While a field is edited it is drawn in
// the enhanced pair with the cursor visible at the edit position; when the
// cursor leaves it, it is drawn again from its value, still in the enhanced
// pair, and stays so after the read. The cursor's visibility is restored at
// the end. LASTKEY is the key that ended the read. Returns true when any
// value was written. A list with no editable field returns false at once.
bool read_modal(Runtime& rt, GetList& gets, const ReadOptions& options);
inline bool read_modal(Runtime& rt, GetList& gets, std::string_view procedure, int line = 0) {
  return read_modal(rt, gets, ReadOptions{procedure, line, false, {}});
}

}  // namespace lb::form
