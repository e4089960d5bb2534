// The code pages text files come in, shown on the screen's code page 437
// cells: code page 437 itself, the Portuguese DOS code pages 850 and 860
// (where ã and õ exist), and UTF-8. One character is one cell; a character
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

// The length (1 to 4) of the well-formed UTF-8 character at the start of
// `bytes`, 0 when `bytes` does not start with one (an ill-formed byte, or a
// character cut short by the end of `bytes`).
size_t utf8_char_length(std::string_view bytes);

// True when `sample` is well-formed UTF-8 and holds at least one character
// of more than one byte. With `cut`, `sample` is the start of a longer text,
// and a character cut short at its end does not count against it.
bool is_utf8_text(std::string_view sample, bool cut);

// The bytes of `text` in `encoding` as code page 437 cells, one per
// character. In UTF-8 a byte that starts no well-formed character is one
// character, shown as "?".
std::string to_cells(std::string_view text, TextEncoding encoding);

}  // namespace lb::text
