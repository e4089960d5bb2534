// Code page 437, the program's character set, and its UTF-8 forms at the
// terminal edge.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lb::text {

// The UTF-8 glyph of one code page 437 byte.
std::string_view cp437_to_utf8(uint8_t byte);
// A code page 437 string as UTF-8.
std::string cp437_to_utf8(std::string_view bytes);
// UTF-8 text (as written in tests and sources) back to code page 437 bytes;
// a character without a code page 437 form becomes "?".
std::string utf8_to_cp437(std::string_view utf8);

// The character a code page 437 byte shows (byte 0 is U+0000, shown blank;
// control bytes are the glyphs of the console's character ROM). The one table
// through which code page 437 text enters the screen model.
extern const std::array<char32_t, 256> kCp437Chars;
inline char32_t cp437_char(uint8_t byte) {
  return kCp437Chars[byte];
}
// The code page 437 byte of a character, -1 when code page 437 has not got it.
int cp437_byte(char32_t ch);

// Appends the UTF-8 form of one character (U+0000 as a blank).
inline void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out.push_back(ch == 0 ? ' ' : static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}
// Characters as UTF-8.
std::string chars_to_utf8(std::u32string_view chars);

}  // namespace lb::text
