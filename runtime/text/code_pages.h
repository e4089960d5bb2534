// The code pages text files come in, as the characters of the screen's
// cells: code page 437 itself, the Portuguese DOS code pages 850 and 860
// (where ã and õ exist), and UTF-8. One character is one cell. For a
// screen that shows only code page 437 (to_cells, cell_of), a character
// that code page 437 has not got is shown as the letter without its accent
// (ã as a, Õ as O), a look-alike (× as x, © as c, curly quotes as straight
// ones) or "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lb::text {

enum class TextEncoding { Cp437, Cp850, Cp860, Utf8 };

// A code page by its number as a user writes it ("437", "850", "860", also
// with "cp" in front, any case); nothing for any other text.
std::optional<TextEncoding> code_page_named(std::string_view name);

// The code page 437 cell that shows a Unicode character.
uint8_t cell_of(char32_t code_point);

// The character a cell holds for `code_point`: itself when it takes one
// column on every terminal and font the program meets (code page 437's
// characters, Latin-1 and the Latin extensions U+00A0-U+024F, the Greek and
// Cyrillic letters, typographic punctuation, currency signs); otherwise the
// character of its code page 437 cell (cell_of). Control characters never
// reach a cell: those below 32 and 127 show code page 437's glyphs.
char32_t shown_char(char32_t code_point);

// The length (1 to 4) of the well-formed UTF-8 character at the start of
// `bytes`, 0 when `bytes` does not start with one (an ill-formed byte, or a
// character cut short by the end of `bytes`, when `short_by_end` is set).
// Inline: the help viewer counts every character of the rows it wraps.
inline size_t utf8_char_length(std::string_view bytes, bool& short_by_end) {
  short_by_end = false;
  if (bytes.empty()) return 0;
  const uint8_t first = static_cast<uint8_t>(bytes[0]);
  if (first < 0x80) return 1;
  // The length the first byte announces, and the range of the second byte.
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;  // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) {
      short_by_end = true;
      return 0;
    }
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (i == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) return 0;
  }
  return length;
}
inline size_t utf8_char_length(std::string_view bytes) {
  bool short_by_end = false;
  return utf8_char_length(bytes, short_by_end);
}

// True when `sample` is well-formed UTF-8 and holds at least one character
// of more than one byte. With `cut`, `sample` is the start of a longer text,
// and a character cut short at its end does not count against it.
bool is_utf8_text(std::string_view sample, bool cut);

// The bytes of `text` in `encoding` as code page 437 cells, one per
// character. In UTF-8 a byte that starts no well-formed character is one
// character, shown as "?".
std::string to_cells(std::string_view text, TextEncoding encoding);

// The bytes of `text` in `encoding` as the characters of screen cells, one
// per character (shown_char of each); in UTF-8 a byte that starts no
// well-formed character is one character, shown as "?".
std::u32string to_chars(std::string_view text, TextEncoding encoding);
// UTF-8 text (the program's own messages) as the characters of screen cells.
inline std::u32string utf8_chars(std::string_view utf8) {
  return to_chars(utf8, TextEncoding::Utf8);
}

}  // namespace lb::text
