/*
 * Converts between code page 437 bytes and UTF-8 through one constant table indexed by byte value.
 * Going to UTF-8 is a direct lookup; coming back searches the same table for a glyph that matches
 * the text at the current position. Byte 0 does not survive the round trip, because its glyph is a
 * blank.
 */
#include "runtime/text/cp437.h"

#include <array>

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

}  // namespace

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
