/*
 * Edits UTF-8 lines by character instead of byte: split_chars makes one string per character, and
 * pad and overlay index those strings as columns before joining them.
 */
#include "tests/support/screen_text.h"

#include <vector>

namespace lb::testing {
namespace {

std::vector<std::string> split_chars(std::string_view s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: E2 94 80 starts with E2, so n is 3.
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    out.emplace_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::string pad(std::string_view text, int width) {
  auto chars = split_chars(text);
  std::string out;
  // Text longer than width is cut.
  for (int i = 0; i < width; ++i) out += i < static_cast<int>(chars.size()) ? chars[static_cast<size_t>(i)] : " ";
  return out;
}

std::string overlay(std::string_view line, int col, std::string_view piece) {
  auto chars = split_chars(line);
  auto add = split_chars(piece);
  for (size_t i = 0; i < add.size(); ++i) {
    size_t at = static_cast<size_t>(col) + i;
    // Blanks fill a gap: "x" at column 4 of "ab" gives "ab", two blanks, "x".
    if (at >= chars.size()) chars.resize(at + 1, " ");
    chars[at] = add[i];
  }
  std::string out;
  for (auto& c : chars) out += c;
  return out;
}

}  // namespace lb::testing
