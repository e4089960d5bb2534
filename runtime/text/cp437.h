// Code page 437, the program's character set, and its UTF-8 forms at the
// terminal edge.
#pragma once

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

}  // namespace lb::text
