#include "runtime/text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lb::text {
namespace {

// Every code page 437 byte as UTF-8; bytes below 32 show the classic glyphs
// of the console's character ROM, byte 0 shows as a blank.
constexpr std::array<const char*, 256> kGlyphs = {
    " ", "☺", "☻", "♥", "♦",  "♣", "♠", "•", "◘", "○", "◙", "♂", "♀",  "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
    "▬", "↨", "↑", "↓", "→",  "←", "∟", "↔", "▲", "▼", " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+",
    ",", "-", ".", "/", "0",  "1", "2", "3", "4", "5", "6", "7", "8",  "9", ":", ";", "<", "=", ">", "?", "@", "A",
    "B", "C", "D", "E", "F",  "G", "H", "I", "J", "K", "L", "M", "N",  "O", "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "[", "\\", "]", "^", "_", "`", "a", "b", "c", "d",  "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r",  "s", "t", "u", "v", "w", "x", "y", "z",  "{", "|", "}", "~", "⌂", "Ç", "ü", "é", "â",
    "ä", "à", "å", "ç", "ê",  "ë", "è", "ï", "î", "ì", "Ä", "Å", "É",  "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö",
    "Ü", "¢", "£", "¥", "₧",  "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª",  "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤",  "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝",  "╜", "╛", "┐", "└", "┴", "┬", "├", "─", "┼",
    "╞", "╟", "╚", "╔", "╩",  "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥",  "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█",
    "▄", "▌", "▐", "▀", "α",  "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ",  "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±",
    "≥", "≤", "⌠", "⌡", "÷",  "≈", "°", "∙", "·", "√", "ⁿ", "²", "■",  " ",
};

// The code point of a well-formed UTF-8 glyph.
constexpr char32_t glyph_char(const char* g) {
  const auto b0 = static_cast<unsigned char>(g[0]);
  if (b0 < 0x80) return b0;
  const int n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
  char32_t cp = b0 & (0x7F >> n);
  for (int i = 1; i < n; ++i) cp = (cp << 6) | (static_cast<unsigned char>(g[i]) & 0x3F);
  return cp;
}

constexpr std::array<char32_t, 256> make_chars() {
  std::array<char32_t, 256> out{};
  for (size_t b = 1; b < 256; ++b) out[b] = glyph_char(kGlyphs[b]);
  out[0] = 0;
  return out;
}
constexpr std::array<char32_t, 256> kChars = make_chars();

}  // namespace

constinit const std::array<char32_t, 256> kCp437Chars = kChars;

int cp437_byte(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
  // Sorted by code point once; 256 entries.
  static const std::array<std::pair<char32_t, uint8_t>, 256> sorted = [] {
    std::array<std::pair<char32_t, uint8_t>, 256> out{};
    for (int b = 0; b < 256; ++b) out[static_cast<size_t>(b)] = {kChars[static_cast<size_t>(b)], static_cast<uint8_t>(b)};
    std::sort(out.begin(), out.end());
    return out;
  }();
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), std::pair<char32_t, uint8_t>{ch, 0});
  return it != sorted.end() && it->first == ch ? it->second : -1;
}

std::string chars_to_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t ch : chars) append_utf8(out, ch);
  return out;
}

// The view points at a string literal, so it stays valid for the life of the program.
std::string_view cp437_to_utf8(uint8_t byte) {
  return kGlyphs[byte];
}

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // char may be signed; without the cast a byte such as 0xC4 could become a negative index.
  for (char c : bytes) out += kGlyphs[static_cast<uint8_t>(c)];
  return out;
}

// Control characters match no glyph, since the low bytes show as symbols: a line feed in the input
// becomes "?", not byte 10.
std::string utf8_to_cp437(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t best = 0;
    int byte = -1;
    // Starting at 1 keeps a blank from matching byte 0, so it becomes byte 32.
    for (int b = 1; b < 256; ++b) {
      std::string_view g = kGlyphs[b];
      if (g.size() > best && utf8.substr(i, g.size()) == g) {
        best = g.size();
        byte = b;
      }
    }
    // An unknown character is consumed whole: its first byte gives the "?" and its continuation
    // bytes (10xxxxxx) are skipped, so the three bytes of 日 give one "?".
    if (byte < 0) {
      out.push_back('?');
      ++i;
      while (i < utf8.size() && (static_cast<uint8_t>(utf8[i]) & 0xC0) == 0x80) ++i;
    } else {
      out.push_back(static_cast<char>(byte));
      i += best;
    }
  }
  return out;
}

}  // namespace lb::text
