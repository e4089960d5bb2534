#include "runtime/form/get.h"

#include <cmath>
#include <cstdio>

#include "runtime/core/coord.h"
#include "runtime/keys/key_codes.h"
#include "runtime/memvar/var_store.h"
#include "runtime/runtime.h"
#include "runtime/text/format.h"

namespace lb::form {
namespace {

std::string upper_name(std::string_view name) {
  return memvar::VarStore::canonical(name);
}

Error data_width(std::string detail) {
  Error e;
  e.kind = ErrorKind::DataWidth;
  e.operation = "ASSIGN";
  e.detail = std::move(detail);
  e.allow(Allowed::Default);
  return e;
}

// Characters a number needs at that many decimals: sign, integer digits,
// point and decimals.
int number_width(double v, int decimals) {
  // The largest double has 309 digits before the point, so with sign, point and terminator 400
  // bytes leave room for 88 decimals.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals < 0 ? 0 : decimals, v);
  if (n < 0) return 0;
  std::string_view s(buf, static_cast<size_t>(n));
  // "-0.00" takes no sign: a value that rounds to zero is shown without one.
  if (!s.empty() && s.front() == '-' && s.find_first_not_of("-0.,") == std::string_view::npos) --n;
  return n;
}

}  // namespace

// The lambdas hold a reference to the caller's variable, which must outlive the ValueRef and any
// Get built on it. The same goes for the string and double overloads.
ValueRef ref(Value& v, std::string_view name) {
  return ValueRef{[&v] { return v; },
                  [&v](const Value& x) {
                    v = x;
                    return Status{};
                  },
                  upper_name(name)};
}

ValueRef ref(std::string& s, std::string_view name) {
  return ValueRef{[&s] { return Value{s}; },
                  [&s](const Value& x) {
                    // A value of another kind is dropped and the assignment still reports success,
                    // because a std::string cannot hold it.
                    if (const auto* t = std::get_if<std::string>(&x)) s = *t;
                    return Status{};
                  },
                  upper_name(name)};
}

ValueRef ref(double& d, std::string_view name) {
  return ValueRef{[&d] { return Value{Number{d}}; },
                  [&d](const Value& x) {
                    // Just the number is kept: a double has no place for the width and decimals
                    // that came with it.
                    if (const auto* n = std::get_if<Number>(&x)) d = n->value;
                    return Status{};
                  },
                  upper_name(name)};
}

// The variable is looked up by name at each get and set, not once here, so it may be created or
// replaced in between. While it does not exist, it reads as an empty Value.
ValueRef var(Runtime& rt, std::string_view name) {
  std::string canonical = upper_name(name);
  return ValueRef{[&rt, canonical] {
                    const Value* v = rt.vars.find(canonical);
                    return v ? *v : Value{};
                  },
                  [&rt, canonical](const Value& x) {
                    rt.vars.assign(canonical, x);
                    return Status{};
                  },
                  canonical};
}

ValueRef bounded(ValueRef inner, int width, int decimals) {
  // Captures a copy of the old setter before inner.set is replaced below. Values that are neither
  // text nor number go through unchecked.
  auto set = [set_inner = inner.set, width, decimals](const Value& x) -> Status {
    if (const auto* s = std::get_if<std::string>(&x)) {
      if (static_cast<int>(s->size()) > width)
        return data_width(std::to_string(s->size()) + " characters do not fit a field of " + std::to_string(width));
    } else if (const auto* n = std::get_if<Number>(&x)) {
      // With width 5 and 2 decimals, 99.5 prints as "99.50" and fits, while 123.45 needs 6
      // characters and is refused.
      if (number_width(n->value, decimals) > width)
        return data_width(text::str(n->value, 30, decimals) + " does not fit a field of width " +
                          std::to_string(width) + " with " + std::to_string(decimals) + " decimals");
    }
    return set_inner(x);
  };
  inner.set = std::move(set);
  return inner;
}

Get::Get(double row, double col, ValueRef ref, std::string_view picture)
    : row_(coord(row)), col_(coord(col)), ref_(std::move(ref)), picture_(parse_picture(picture)) {
  // Reads through the member, as the parameter has been moved from. Setting numeric_ here lets
  // numeric() answer before editing starts.
  Value v = ref_.get();
  numeric_ = is_number(v);
}

bool Get::editable() const {
  Value v = ref_.get();
  // Nil counts as editable because it is edited as an empty text.
  return is_string(v) || is_number(v) || is_nil(v);
}

std::string Get::display_text() const {
  Value v = ref_.get();
  if (const auto* n = std::get_if<Number>(&v)) {
    NumericLayout layout = numeric_layout(picture_, n->width, n->decimals);
    return text::transform(v, (picture_.european ? "@E " : "") + layout.mask);
  }
  if (is_string(v) || is_nil(v)) {
    std::string s = is_string(v) ? std::get<std::string>(v) : std::string{};
    return char_buffer(char_layout(picture_, s.size()), s);
  }
  return text::transform(v, {});
}

void Get::begin_edit() {
  Value v = ref_.get();
  // Determined again, since the value may have changed kind since the field was created.
  numeric_ = is_number(v);
  if (numeric_) {
    const Number& n = std::get<Number>(v);
    numeric_layout_ = numeric_layout(picture_, n.width, n.decimals);
    buffer_ = display_text();
    // Buffer and mask must be equally long, because slot_at() uses a buffer position as an index
    // into the mask.
    buffer_.resize(numeric_layout_.mask.size(), ' ');
    clear_pending_ = true;
  } else {
    std::string s = is_string(v) ? std::get<std::string>(v) : std::string{};
    char_layout_ = char_layout(picture_, s.size());
    buffer_ = char_buffer(char_layout_, s);
    clear_pending_ = picture_.clear_on_first_key;
  }
  int first = first_slot();
  // A mask without slots leaves the cursor at 0, where slot_at() is false and typed characters
  // find no place.
  pos_ = first < 0 ? 0 : first;
  changed_ = false;
  passed_from_ = passed_to_ = 0;
}

Value Get::edited_value() const {
  if (numeric_) {
    int digits = 0;
    for (int i = 0; i < static_cast<int>(buffer_.size()); ++i) digits += slot_at(i) ? 1 : 0;
    // The mask 999,999.99 has 8 digit slots; the point makes the width 9, and the comma is not
    // counted.
    int width = numeric_layout_.point >= 0 ? digits + 1 : digits;
    return Number{numeric_value(numeric_layout_, buffer_), width, numeric_layout_.decimals};
  }
  return char_value(char_layout_, buffer_);
}

bool Get::slot_at(int i) const {
  if (i < 0 || i >= static_cast<int>(buffer_.size())) return false;
  if (numeric_) {
    char m = numeric_layout_.mask[static_cast<size_t>(i)];
    return m == '9' || m == '#';
  }
  return is_slot(char_layout_.mask[static_cast<size_t>(i)]);
}

int Get::first_slot() const {
  return next_slot(-1);
}

int Get::next_slot(int from) const {
  for (int i = from + 1; i < static_cast<int>(buffer_.size()); ++i)
    if (slot_at(i)) return i;
  return -1;
}

int Get::prev_slot(int from) const {
  for (int i = from - 1; i >= 0; --i)
    if (slot_at(i)) return i;
  return -1;
}

int Get::part_end(int i) const {
  int last = static_cast<int>(buffer_.size()) - 1;
  // Keeps inserting and deleting from shifting digits across the decimal point: in 999.99 position
  // 1 ends at 2, and position 4 ends at 5.
  if (numeric_ && numeric_layout_.point >= 0 && i < numeric_layout_.point) last = numeric_layout_.point - 1;
  while (last > i && !slot_at(last)) --last;
  return last;
}

Edit Get::moved_to(int p) {
  // Cancelled even when the cursor cannot move, so pressing an arrow key first keeps the old
  // content when typing begins. A `p` of -1 means that the slot search found nothing.
  clear_pending_ = false;
  passed_from_ = passed_to_ = 0;
  if (p < 0 || p == pos_) return Edit::Ignored;
  pos_ = p;
  return Edit::Changed;
}

void Get::clear_buffer() {
  if (numeric_) {
    buffer_ = numeric_cleared(numeric_layout_);
    return;
  }
  for (int i = 0; i < static_cast<int>(buffer_.size()); ++i)
    if (slot_at(i)) buffer_[static_cast<size_t>(i)] = ' ';
}

// Pulls the following characters back from slot to slot, stepping over literals: deleting at 1 in
// "AB-CD", where "-" is a literal, gives "AC-D ".
void Get::delete_at(int i) {
  const int end = part_end(i);
  int at = i;
  for (int next = next_slot(at); next >= 0 && next <= end; next = next_slot(at)) {
    buffer_[static_cast<size_t>(at)] = buffer_[static_cast<size_t>(next)];
    at = next;
  }
  buffer_[static_cast<size_t>(at)] = ' ';
}

// Works from the end backwards so that each character is copied before it is overwritten; the last
// one is lost. A gap at 1 in "AB-CD" gives "A -BC".
void Get::insert_gap(int i) {
  const int end = part_end(i);
  int at = end;
  for (int prev = prev_slot(at); prev >= i; prev = prev_slot(at)) {
    buffer_[static_cast<size_t>(at)] = buffer_[static_cast<size_t>(prev)];
    at = prev;
  }
  buffer_[static_cast<size_t>(i)] = ' ';
}

Edit Get::type(int key, bool insert) {
  if (!keys::is_printable(key)) return Edit::Ignored;
  char c = static_cast<char>(static_cast<unsigned char>(key));
  // Has to come before the reset on the next line, which forgets the literals just passed.
  if (consume_passed_literal(c)) return Edit::Changed;
  passed_from_ = passed_to_ = 0;
  return numeric_ ? type_numeric(c, insert) : type_char(c, insert);
}

bool Get::consume_passed_literal(char c) {
  if (numeric_ || passed_from_ >= passed_to_) return false;
  // Under 99/99 the second digit moves the cursor from 1 to 3 and leaves the range [2, 3). A "/"
  // typed next matches and is swallowed; a second "/" finds the range empty and is treated as
  // ordinary input.
  if (char_layout_.mask[static_cast<size_t>(passed_from_)] != c) return false;
  ++passed_from_;
  return true;
}

Edit Get::type_char(char c, bool insert) {
  if (!slot_at(pos_)) return Edit::Ignored;
  // Tested before clearing, so a refused character leaves the old text in place and the clear
  // still pending.
  std::optional<char> stored = admit(char_layout_.mask[static_cast<size_t>(pos_)], c, char_layout_.upper_all);
  if (!stored) return Edit::Refused;
  if (clear_pending_) clear_buffer();
  clear_pending_ = false;
  return store(*stored, insert);
}

Edit Get::type_numeric(char c, bool insert) {
  const NumericLayout& layout = numeric_layout_;
  // Either character acts as the decimal key, whatever the picture's style. Under 999.99 it aligns
  // the integer part and puts the cursor at 4; a mask without decimals refuses it.
  if (c == '.' || c == ',') {
    int first_decimal = layout.point < 0 ? -1 : next_slot(layout.point);
    if (first_decimal < 0) return Edit::Refused;
    if (clear_pending_) clear_buffer();
    clear_pending_ = false;
    buffer_ = numeric_align_integer(layout, buffer_);
    pos_ = first_decimal;
    changed_ = true;
    return Edit::Changed;
  }
  if (!slot_at(pos_)) return Edit::Ignored;
  std::optional<char> stored = admit_numeric(layout.mask[static_cast<size_t>(pos_)], c);
  if (!stored) return Edit::Refused;
  if (clear_pending_) {
    clear_buffer();
    pos_ = first_slot();
  }
  clear_pending_ = false;
  return store(*stored, insert);
}

Edit Get::store(char stored, bool insert) {
  // The gap must be opened before the character is stored, or the one under the cursor would be
  // overwritten instead of shifted.
  if (insert) insert_gap(pos_);
  buffer_[static_cast<size_t>(pos_)] = stored;
  changed_ = true;
  int next = next_slot(pos_);
  // The cursor stays on the last slot, so a further character would replace this one.
  if (next < 0) return Edit::Completed;
  // A code typed as it is printed carries the template's punctuation: the
  // literals passed over here may be typed next and are then taken as such.
  passed_from_ = pos_ + 1;
  passed_to_ = next;
  pos_ = next;
  return Edit::Changed;
}

Edit Get::left() {
  return moved_to(prev_slot(pos_));
}
Edit Get::right() {
  return moved_to(next_slot(pos_));
}
Edit Get::home() {
  return moved_to(first_slot());
}

Edit Get::end() {
  // Goes just behind the last filled slot, ignoring blanks in the middle: "AB  " gives 2, and a
  // full buffer gives its last slot.
  int last_filled = -1;
  for (int i = 0; i < static_cast<int>(buffer_.size()); ++i)
    if (slot_at(i) && buffer_[static_cast<size_t>(i)] != ' ') last_filled = i;
  if (last_filled < 0) return moved_to(first_slot());
  int after = next_slot(last_filled);
  return moved_to(after < 0 ? last_filled : after);
}

Edit Get::backspace() {
  clear_pending_ = false;
  passed_from_ = passed_to_ = 0;
  // The previous slot may lie across the point: from the first decimal of 999.99 this blanks the
  // units digit at 2 and leaves the decimals as they are.
  int p = prev_slot(pos_);
  if (p < 0) return Edit::Ignored;
  pos_ = p;
  delete_at(p);
  changed_ = true;
  return Edit::Changed;
}

Edit Get::del() {
  clear_pending_ = false;
  passed_from_ = passed_to_ = 0;
  if (!slot_at(pos_)) return Edit::Ignored;
  delete_at(pos_);
  changed_ = true;
  return Edit::Changed;
}

Get& GetList::add(Runtime& rt, double row, double col, ValueRef ref, std::string_view picture) {
  gets_.emplace_back(row, col, std::move(ref), picture);
  Get& g = gets_.back();
  // Draws the value as it is now; a later change to the variable does not show until the field is
  // drawn again.
  rt.console.say(g.row(), g.col(), g.display_text(), rt.console.enhanced());
  return g;
}

void draw_field(Runtime& rt, const Get& get, uint8_t attr) {
  // Shows the value behind the reference, not the edit buffer, so typed text that has not been
  // assigned does not appear.
  rt.console.screen().put(get.row(), get.col(), get.display_text(), attr);
}

}  // namespace lb::form
