/*
 * Edits and reads back the grid of character and attribute cells. Drawing clips at the edges, so
 * callers may pass regions that lie partly outside. save() and restore() share one layout, row by
 * row with two bytes per cell, and must be given the same region size to line up.
 */
#include "runtime/console/screen.h"

#include <algorithm>

#include "runtime/text/cp437.h"

namespace lb::console {

Screen::Screen() = default;

int Screen::put(int row, int col, std::string_view text, uint8_t attr) {
  if (row >= 0 && row < kRows) {
    for (size_t i = 0; i < text.size(); ++i) {
      int c = col + static_cast<int>(i);
      if (c >= kCols) break;
      // Skips rather than stops, since later characters may still land on the screen.
      if (c < 0) continue;
      at(row, c) = Cell{static_cast<uint8_t>(text[i]), attr};
    }
  }
  // Counts clipped characters too, so the result can lie beyond the last column.
  return col + static_cast<int>(text.size());
}

void Screen::clear(int top, int left, int bottom, int right, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) at(r, c) = Cell{' ', attr};
}

void Screen::box(int top, int left, int bottom, int right, std::string_view frame, uint8_t attr) {
  if (bottom < top || right < left || frame.empty()) return;
  // Border characters run clockwise from the top-left corner. A short frame repeats its last
  // character, so "*" draws the whole border with asterisks.
  auto ch = [&](size_t i) -> uint8_t {
    return static_cast<uint8_t>(frame[std::min(i, std::min<size_t>(frame.size(), 8) - 1)]);
  };
  auto set = [&](int r, int c, uint8_t b) {
    if (inside(r, c)) at(r, c) = Cell{b, attr};
  };
  if (frame.size() > 8) {
    uint8_t fill = static_cast<uint8_t>(frame[8]);
    for (int r = top + 1; r < bottom; ++r)
      for (int c = left + 1; c < right; ++c) set(r, c, fill);
  }
  for (int c = left + 1; c < right; ++c) {
    set(top, c, ch(1));
    set(bottom, c, ch(5));
  }
  for (int r = top + 1; r < bottom; ++r) {
    set(r, left, ch(7));
    set(r, right, ch(3));
  }
  set(top, left, ch(0));
  set(top, right, ch(2));
  set(bottom, right, ch(4));
  set(bottom, left, ch(6));
}

std::string Screen::save(int top, int left, int bottom, int right) const {
  std::string out;
  if (bottom < top || right < left) return out;
  out.reserve(static_cast<size_t>((bottom - top + 1) * (right - left + 1) * 2));
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // Cells outside the screen are saved as default ones to keep the layout whole: 2 rows by 3
      // columns always give 12 bytes.
      Cell cell = inside(r, c) ? at(r, c) : Cell{};
      out.push_back(static_cast<char>(cell.ch));
      out.push_back(static_cast<char>(cell.attr));
    }
  return out;
}

void Screen::restore(int top, int left, int bottom, int right, std::string_view data) {
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // Short data ends the restore and leaves the remaining cells as they were.
      if (i + 2 > data.size()) return;
      if (inside(r, c)) at(r, c) = Cell{static_cast<uint8_t>(data[i]), static_cast<uint8_t>(data[i + 1])};
      // Advances for off-screen cells too, or the rest of the data would shift.
      i += 2;
    }
}

std::string Screen::row_text(int row) const {
  std::string out;
  for (int c = 0; c < kCols; ++c) out += text::cp437_to_utf8(at(row, c).ch);
  return out;
}

std::string Screen::text() const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    if (r) out += '\n';
    out += row_text(r);
  }
  return out;
}

std::string Screen::row_attributes(int row) const {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int c = 0; c < kCols; ++c) {
    // High nibble first, so 0x17 reads "17" and every cell takes two digits.
    out.push_back(hex[at(row, c).attr >> 4]);
    out.push_back(hex[at(row, c).attr & 15]);
  }
  return out;
}

std::string Screen::attributes() const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    if (r) out += '\n';
    out += row_attributes(r);
  }
  return out;
}

}  // namespace lb::console
