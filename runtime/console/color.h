// Colour strings ("W/B,W/N+"): comma-separated pairs foreground/background,
// the first the standard pair, the second the enhanced pair.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lb::console {

// The five colour slots of a colour string, as the runtime keeps them.
enum ColorSlot { kStandard = 0, kEnhanced = 1, kBorder = 2, kBackground = 3, kUnselected = 4 };

struct ColorSetting {
  std::string text = "W/N,N/W,N/N,N/N,N/W";  // the string last set, as given
  std::array<uint8_t, 5> attr{0x07, 0x70, 0x00, 0x00, 0x70};

  uint8_t standard() const { return attr[kStandard]; }
  uint8_t enhanced() const { return attr[kEnhanced]; }
};

// Applies a colour string to `current` as the runtime's SETCOLOR does:
// letters n b g bg r rb gr w (either case, in any order within a colour),
// "+" bright foreground, "*" bright background; a pair without "/" sets the
// foreground on black; an empty or missing pair keeps that slot's previous
// value; unknown characters are ignored; a pair with a colour number above
// 15 (a damaged or hostile colour file) is refused and keeps its slot too.
// When only the first pairs are given, the unselected slot follows the
// enhanced one. Never fails.
ColorSetting apply_color_string(const ColorSetting& current, std::string_view colors);

// The attribute byte of one pair ("W+/B", "15/1"), ignoring unknown
// characters; nothing when a colour number is above 15.
std::optional<uint8_t> parse_color_pair(std::string_view pair);

}  // namespace lb::console
