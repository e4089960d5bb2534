// Helpers for screen expectations: lines of UTF-8 text built from pieces.
#pragma once

#include <string>
#include <string_view>

namespace lb::testing {

// `s` repeated n times (s may be a multi-byte UTF-8 character).
inline std::string rep(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A UTF-8 line of exactly `width` characters: `text` padded with blanks.
std::string pad(std::string_view text, int width);

// Writes `piece` (UTF-8) over the UTF-8 line `line` from character `col`.
std::string overlay(std::string_view line, int col, std::string_view piece);

}  // namespace lb::testing
