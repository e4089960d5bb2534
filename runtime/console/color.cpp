#include "runtime/console/color.h"

#include <vector>

namespace lb::console {
namespace {

// One side of a pair: colour letters (or a colour number 0-15) to a nibble.
// "+" and "*" are handled by the caller; other characters have no effect.
uint8_t parse_side(std::string_view side) {
  uint8_t colour = 0;
  int number = -1;
  for (char raw : side) {
    char c = static_cast<char>((raw >= 'a' && raw <= 'z') ? raw - 32 : raw);
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number * 10) + (c - '0');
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
  if (number >= 0) colour = static_cast<uint8_t>(colour | (number & 15));
  return colour;
}

}  // namespace

uint8_t parse_color_pair(std::string_view pair) {
  size_t slash = pair.find('/');
  std::string_view fg = pair.substr(0, slash);
  std::string_view bg = slash == std::string_view::npos ? std::string_view{} : pair.substr(slash + 1);
  uint8_t f = parse_side(fg);
  uint8_t b = parse_side(bg);
  // "+" brightens the foreground and "*" the background, on whichever side of
  // the "/" they are written ("n/w+" is dark grey on white).
  if (pair.find('+') != std::string_view::npos) f |= 8;
  if (pair.find('*') != std::string_view::npos) b |= 8;
  return static_cast<uint8_t>(((b & 15) << 4) | (f & 15));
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
    if (p.find_first_not_of(' ') == std::string_view::npos) continue;  // keeps the slot
    out.attr[i] = parse_color_pair(p);
    given = i + 1;
  }
  if (given >= 2 && given < 5) out.attr[kUnselected] = out.attr[kEnhanced];
  return out;
}

}  // namespace lb::console
