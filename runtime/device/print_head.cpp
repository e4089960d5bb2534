/*
 * Turns a move of the print head into CR, LF, FF and blanks: one function bounds the byte count,
 * one writes to a raw buffer, and one appends to a string by means of both.
 */
#include "runtime/device/print_head.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lb::device {

// From (5, 10) to (2, 4) the bound is 3 + 2 * 3 + 4 = 13, while the move writes 10 bytes.
size_t head_move_room(const HeadPosition& head, int row, int col) {
  row = std::max(row, 0);
  col = std::max(col, 0);
  // FF CR or a lone CR, a CR LF for each row crossed, then the blanks.
  return 3 + 2 * static_cast<size_t>(std::max(row, std::abs(row - head.row))) + static_cast<size_t>(col);
}

char* move_head(HeadPosition& head, int row, int col, char* out) {
  if (row < 0) row = 0;
  if (col < 0) col = 0;
  if (row == head.row) {
    if (col > head.col) {
      std::memset(out, ' ', static_cast<size_t>(col - head.col));
      out += col - head.col;
    } else if (col < head.col) {
      *out++ = '\r';
      std::memset(out, ' ', static_cast<size_t>(col));
      out += col;
    }
  } else {
    int line_ends = row - head.row;
    if (row < head.row) {
      *out++ = '\f';
      *out++ = '\r';
      line_ends = row;
    }
    for (int i = 0; i < line_ends; ++i) {
      *out++ = '\r';
      *out++ = '\n';
    }
    std::memset(out, ' ', static_cast<size_t>(col));
    out += col;
  }
  head.row = row;
  head.col = col;
  return out;
}

void move_head(HeadPosition& head, int row, int col, std::string& out) {
  const size_t at = out.size();
  out.resize(at + head_move_room(head, row, col));
  // data() is read after the resize, which may have moved the string's storage; the final resize
  // only trims the unused tail.
  const char* end = move_head(head, row, col, out.data() + at);
  out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace lb::device
