#include "runtime/console/color.h"

#include <optional>
#include <vector>

namespace lb::console {
namespace {

// The largest colour number, and the most digits one can have.
constexpr int kMaxColorNumber = 15;

// One side of a pair: colour letters (or a colour number 0-15) to a nibble;
// nothing for a number above 15, which names no colour. "+" and "*" are
// handled by the caller; other characters have no effect.
std::optional<uint8_t> parse_side(std::string_view side) {
  uint8_t colour = 0;
  int number = -1;
  for (char raw : side) {
    char c = static_cast<char>((raw >= 'a' && raw <= 'z') ? raw - 32 : raw);
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number * 10) + (c - '0');
      // Checked at every digit, so that a long run of digits cannot overflow.
      if (number > kMaxColorNumber) return std::nullopt;
      continue;
    }
    switch (c) {
      case 'B':
        colour |= 1;
        break;
      case 'G':
        colour |= 2;
        break;
      case 'R':
        colour |= 4;
        break;
      case 'W':
        colour |= 7;
        break;
      default:
        break;  // N, blanks, U, I, X, "+", "*" and anything else
    }
  }
  if (number >= 0) colour = static_cast<uint8_t>(colour | number);
  return colour;
}

}  // namespace

std::optional<uint8_t> parse_color_pair(std::string_view pair) {
  size_t slash = pair.find('/');
  std::string_view fg = pair.substr(0, slash);
  std::string_view bg = slash == std::string_view::npos ? std::string_view{} : pair.substr(slash + 1);
  const std::optional<uint8_t> f = parse_side(fg);
  const std::optional<uint8_t> b = parse_side(bg);
  if (!f || !b) return std::nullopt;
  // "+" brightens the foreground and "*" the background, on whichever side of
  // the "/" they are written ("n/w+" is dark grey on white).
  const int bright_f = pair.find('+') != std::string_view::npos ? 8 : 0;
  const int bright_b = pair.find('*') != std::string_view::npos ? 8 : 0;
  return static_cast<uint8_t>((((*b | bright_b) & 15) << 4) | ((*f | bright_f) & 15));
}

ColorSetting apply_color_string(const ColorSetting& current, std::string_view colors) {
  ColorSetting out = current;
  out.text = std::string(colors);
  std::vector<std::string_view> pairs;
  size_t start = 0;
  while (true) {
    size_t comma = colors.find(',', start);
    pairs.push_back(colors.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  size_t given = 0;
  for (size_t i = 0; i < pairs.size() && i < out.attr.size(); ++i) {
    std::string_view p = pairs[i];
    if (p.find_first_not_of(' ') == std::string_view::npos) continue;                  // keeps the slot
    if (const std::optional<uint8_t> attr = parse_color_pair(p)) out.attr[i] = *attr;  // else keeps the slot
    given = i + 1;
  }
  if (given >= 2 && given < 5) out.attr[kUnselected] = out.attr[kEnhanced];
  return out;
}

}  // namespace lb::console
