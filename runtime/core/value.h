// The runtime's dynamic values: what a named variable, a table field or a
// formatting call holds.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace lb {

// A number carries its display width and decimals, as xBase numbers do: a value
// read from a numeric field keeps the field's width and decimals; a computed
// value gets the default width of 10 digits before the point.
struct Number {
  double value = 0.0;
  int width = 10;    // total characters, sign, point and decimals included
  int decimals = 0;  // digits after the point
};

// A calendar date as its Julian day number; 0 is the empty date.
struct Date {
  int64_t julian = 0;
};

struct Nil {};

// Character values are code page 437 bytes.
using Value = std::variant<Nil, std::string, Number, bool, Date>;

inline bool is_nil(const Value& v) {
  return std::holds_alternative<Nil>(v);
}
inline bool is_string(const Value& v) {
  return std::holds_alternative<std::string>(v);
}
inline bool is_number(const Value& v) {
  return std::holds_alternative<Number>(v);
}

}  // namespace lb
