/*
 * Implements the cell grid's drawing, its saving and restoring, and its text dumps. Rectangles
 * include both corners, and drawing may run off screen: only the visible part is stored. save()
 * and restore() share one byte format, cells first and an optional trailer after them, so a change
 * to one needs the matching change in the other. None of these routines moves the cursor.
 */
#include "runtime/console/screen.h"

#include <algorithm>
#include <utility>

#include "runtime/text/code_pages.h"
#include "runtime/text/cp437.h"

namespace lb::console {

Screen::Screen() = default;

namespace {

Cell cp437_cell(char byte, uint8_t attr) {
  // The cast to unsigned keeps bytes from 0x80 up from turning negative where char is signed.
  return Cell{text::cp437_char(static_cast<uint8_t>(byte)), attr};
}

// Where the characters of `size` cells written from `col` land on a row:
// the first index and the end index inside the text.
std::pair<size_t, size_t> visible_span(int col, size_t size) {
  // Column -2 with three characters gives {2, 3}: only the third shows, at column 0. Column 78
  // with four gives {0, 2}. From column 80 on, room is 0 and the span is empty.
  const size_t first = col < 0 ? std::min(size, static_cast<size_t>(-static_cast<long>(col))) : 0;
  const size_t room = col >= kCols ? 0 : static_cast<size_t>(kCols - std::max(col, 0));
  return {first, std::max(first, std::min(size, first + room))};
}

}  // namespace

int Screen::put(int row, int col, std::string_view text, uint8_t attr) {
  if (row >= 0 && row < kRows) {
    const auto [first, end] = visible_span(col, text.size());
    Cell* line = &at(row, 0);
    for (size_t i = first; i < end; ++i) line[col + static_cast<int>(i)] = cp437_cell(text[i], attr);
  }
  // The full length counts even when the text was clipped or the row is off screen; Console places
  // the cursor from this value.
  return col + static_cast<int>(text.size());
}

int Screen::put(int row, int col, std::u32string_view chars, uint8_t attr) {
  if (row >= 0 && row < kRows) {
    const auto [first, end] = visible_span(col, chars.size());
    Cell* line = &at(row, 0);
    for (size_t i = first; i < end; ++i) line[col + static_cast<int>(i)] = Cell{chars[i], attr};
  }
  return col + static_cast<int>(chars.size());
}

void Screen::clear(int top, int left, int bottom, int right, uint8_t attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  // A rectangle wholly off screen is left inverted by the clamping (top 30, bottom 24), so the
  // loops do not run.
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) at(r, c) = Cell{' ', attr};
}

void Screen::box(int top, int left, int bottom, int right, std::string_view frame, uint8_t attr) {
  if (bottom < top || right < left || frame.empty()) return;
  auto ch = [&](size_t i) -> char {
    // With the frame "ab", index 0 gives 'a' and 1 to 7 give 'b'. The limit of 8 keeps the fill
    // character off the border; the empty frame was turned away above because size - 1 would wrap.
    return frame[std::min(i, std::min<size_t>(frame.size(), 8) - 1)];
  };
  auto set = [&](int r, int c, char b) {
    // Clipping is per cell, so a box partly off screen still shows its visible edges.
    if (inside(r, c)) at(r, c) = cp437_cell(b, attr);
  };
  if (frame.size() > 8) {
    const char fill = frame[8];
    for (int r = top + 1; r < bottom; ++r)
      for (int c = left + 1; c < right; ++c) set(r, c, fill);
  }
  // Later writes win where edges coincide: a box one row high shows the bottom edge, and a single
  // cell ends up with the bottom-left character.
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
  // Collected apart, since the trailer must follow the last cell.
  std::string trailer;
  size_t index = 0, entries = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c, ++index) {
      const Cell cell = inside(r, c) ? at(r, c) : Cell{};
      const char32_t ch = cell.ch;
      // Code points below 0x20 take the table path, because code page 437 shows glyphs for those
      // bytes.
      const int byte = ch < 0x80 && ch >= 0x20 ? static_cast<int>(ch) : text::cp437_byte(ch);
      if (byte >= 0) {
        out.push_back(static_cast<char>(byte));
      } else {
        out.push_back(static_cast<char>(text::cell_of(ch)));
        // An entry has two bytes for the cell number, so later cells keep only their substitute
        // byte. The count always fits two bytes: off-screen cells are blanks, which leaves at most
        // 2000 entries.
        if (index <= 0xFFFF) {
          // For 'ã' (U+00E3) in cell 2 the entry is 02 00 E3 00 00.
          for (int k = 0; k < 2; ++k) trailer.push_back(static_cast<char>(index >> (8 * k)));
          for (int k = 0; k < 3; ++k) trailer.push_back(static_cast<char>(ch >> (8 * k)));
          ++entries;
        }
      }
      out.push_back(static_cast<char>(cell.attr));
    }
  if (entries > 0) {
    // Each byte of the trailer at an even offset, a blank after it: edits
    // of every second byte (the attributes, as the shadow makes them) leave
    // it whole.
    std::string info(kSavedCharsMark);
    info += trailer;
    info.push_back(static_cast<char>(entries & 0xFF));
    info.push_back(static_cast<char>(entries >> 8));
    for (char b : info) {
      out.push_back(b);
      out.push_back(' ');
    }
  }
  return out;
}

void Screen::restore(int top, int left, int bottom, int right, std::string_view data) {
  if (bottom < top || right < left) return;
  const int width = right - left + 1;
  size_t i = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // Half a cell at the end is not used, and data that ends early has no trailer to read.
      if (i + 2 > data.size()) return;
      // An off-screen cell still uses up its two bytes, which keeps the following cells aligned.
      if (inside(r, c)) at(r, c) = Cell{text::cp437_char(static_cast<uint8_t>(data[i])), static_cast<uint8_t>(data[i + 1])};
      i += 2;
    }
  // The characters code page 437 has not got, when the trailer is whole:
  // its bytes are those at even offsets.
  const std::string_view tail = data.substr(i);
  if (tail.size() % 2 != 0) return;
  std::string info;
  info.reserve(tail.size() / 2);
  for (size_t k = 0; k < tail.size(); k += 2) info.push_back(tail[k]);
  auto byte = [&info](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(info[k])); };
  // The size test must come before the count is read from the last two bytes.
  if (!std::string_view(info).starts_with(kSavedCharsMark) || info.size() < kSavedCharsMark.size() + 2) return;
  const size_t entries = byte(info.size() - 2) | byte(info.size() - 1) << 8;
  // The length must match exactly: three entries need 3 + 15 + 2 = 20 bytes.
  if (info.size() != kSavedCharsMark.size() + 5 * entries + 2) return;
  for (size_t e = 0; e < entries; ++e) {
    const size_t at_entry = kSavedCharsMark.size() + 5 * e;
    const size_t index = byte(at_entry) | byte(at_entry + 1) << 8;
    const char32_t ch = byte(at_entry + 2) | byte(at_entry + 3) << 8 | byte(at_entry + 4) << 16;
    // i now equals the byte length of the cells, so this bounds the index before data is read with
    // it. Characters that shown_char() would alter are skipped as well.
    if (2 * index >= i || ch > 0x10FFFF || text::shown_char(ch) != ch) continue;
    if (static_cast<uint8_t>(data[2 * index]) != text::cell_of(ch)) continue;
    // The index runs row by row: in a rectangle 13 wide at (3, 10), cell 15 is at (4, 12).
    const int r = top + static_cast<int>(index) / width, c = left + static_cast<int>(index) % width;
    // Only the character is replaced; the attribute stays as read from the cells, including any
    // edit by the caller.
    if (inside(r, c)) at(r, c).ch = ch;
  }
}

std::string Screen::row_text(int row) const {
  std::string out;
  // at() does no range check, so the row must be 0 to 24.
  for (int c = 0; c < kCols; ++c) text::append_utf8(out, at(row, c).ch);
  return out;
}

std::string Screen::text_at(int row, int col, int len) const {
  std::string out;
  for (int c = col; c < col + len; ++c)
    if (inside(row, c)) text::append_utf8(out, at(row, c).ch);
  // Off-screen cells are skipped, not padded, so the result can hold fewer than len characters.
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
    // Background digit first: 0x1E becomes "1e", and a row gives 160 digits.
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
