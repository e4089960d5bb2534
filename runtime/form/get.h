// Entry fields (GET): a value reference placed at a screen position with a
// picture, its edit buffer and cursor, and the list of pending fields that a
// read edits (GetList, emptied by READKILL).
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/core/status.h"
#include "runtime/core/value.h"
#include "runtime/form/picture.h"

namespace lb {
class Runtime;
}

namespace lb::form {

// Where a field's value lives: a getter and a setter, so that a field can edit
// a C++ local, a named variable or a table field. The setter may refuse the
// value (a table field too narrow for it gives ErrorKind::DataWidth); the read
// then hands the error to the runtime's error handler and writes nothing.
struct ValueRef {
  std::function<Value()> get;
  std::function<Status(const Value&)> set;
  std::string name;  // upper case; handed to hot-key actions as the variable name
};

// References to C++ storage. `name` is the variable name hot-key actions see.
ValueRef ref(Value& v, std::string_view name = {});
ValueRef ref(std::string& s, std::string_view name = {});
ValueRef ref(double& d, std::string_view name = {});
// A named variable of the runtime's variable store; assigning creates it
// private to the running routine when it does not exist.
ValueRef var(Runtime& rt, std::string_view name);
// `inner` made to refuse what a table field of that width and decimals could
// not hold: a text longer than `width`, or a number whose integer part and
// sign do not fit in front of the decimals. The refusal is an
// ErrorKind::DataWidth error; nothing reaches `inner`.
ValueRef bounded(ValueRef inner, int width, int decimals = 0);

// What a key did to a field.
enum class Edit {
  Ignored,    // not an editing key for this field, or nothing to do
  Refused,    // a character the position does not admit; nothing changed
  Changed,    // the buffer or the cursor changed
  Completed,  // a character was typed into the last position: the field is done
};

// One entry field. Its value is read through the reference when the field is
// drawn or starts editing, and written only by the read that edits it.
class Get {
 public:
  Get(double row, double col, ValueRef ref, std::string_view picture);

  int row() const { return row_; }
  int col() const { return col_; }
  const std::string& name() const { return ref_.name; }
  const ValueRef& value_ref() const { return ref_; }
  // Character and numeric values are edited; other values are only shown.
  bool editable() const;
  bool numeric() const { return numeric_; }

  // The text the field shows for its current value when it is not being
  // edited: the picture applied to the value.
  std::string display_text() const;

  // Starts editing: the buffer from the value, the cursor on the first slot,
  // nothing changed; a numeric field (or one under @K) clears at the first
  // character typed.
  void begin_edit();
  const std::string& buffer() const { return buffer_; }
  // The cursor as a position in the buffer.
  int pos() const { return pos_; }
  // True once a key has edited the buffer.
  bool changed() const { return changed_; }
  // The value the buffer stands for: a text the width of the edited value
  // (or of the template, when wider), or a number as wide as the template's
  // digits, point and decimals (separators not counted), with its decimals.
  Value edited_value() const;

  // Editing keys. `insert` is the read's insert mode.
  Edit type(int key, bool insert);
  Edit left();
  Edit right();
  Edit home();
  Edit end();
  Edit backspace();
  Edit del();

 private:
  bool slot_at(int i) const;
  int first_slot() const;
  int next_slot(int from) const;  // the first slot after `from`, -1 when none
  int prev_slot(int from) const;  // the last slot before `from`, -1 when none
  // The last slot of the part (integer or decimals of a number, the whole
  // buffer of a text) that holds position i.
  int part_end(int i) const;
  Edit moved_to(int p);
  void clear_buffer();
  void delete_at(int i);
  void insert_gap(int i);
  Edit type_char(char c, bool insert);
  Edit type_numeric(char c, bool insert);
  // Puts an admitted character at the cursor and moves on; Completed when
  // it filled the last position.
  Edit store(char stored, bool insert);
  // True when `c` is the next of the literals that the last character typed
  // made the cursor pass over: it stands for that literal and is consumed.
  bool consume_passed_literal(char c);

  int row_, col_;
  ValueRef ref_;
  Picture picture_;
  bool numeric_ = false;
  // The value's kind when editing started: a text's length, a number's format.
  CharLayout char_layout_;
  NumericLayout numeric_layout_;
  std::string buffer_;
  int pos_ = 0;
  bool changed_ = false;
  bool clear_pending_ = false;
  // Literals [passed_from_, passed_to_) that the cursor passed over after the
  // last character typed; empty after any other key.
  int passed_from_ = 0;
  int passed_to_ = 0;
};

// The pending entry fields.
class GetList {
 public:
  // __GET: places a field at (row, col) and draws it at once in the enhanced
  // pair of the current colour setting; the cursor is left after it.
  Get& add(Runtime& rt, double row, double col, ValueRef ref, std::string_view picture = {});
  // READKILL: discards every pending field unread; what they show stays.
  void kill() { gets_.clear(); }

  bool empty() const { return gets_.empty(); }
  size_t size() const { return gets_.size(); }
  Get& operator[](size_t i) { return gets_[i]; }
  const Get& operator[](size_t i) const { return gets_[i]; }

 private:
  std::deque<Get> gets_;  // references handed out by add() stay valid
};

// Draws a field's text at its position in `attr`, as a field not being edited.
void draw_field(Runtime& rt, const Get& get, uint8_t attr);

}  // namespace lb::form
