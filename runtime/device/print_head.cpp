#include "runtime/device/print_head.h"

#include <cstring>

namespace lb::device {

size_t head_move_size(const HeadPosition& head, int row, int col) {
  if (row < 0) row = 0;
  if (col < 0) col = 0;
  if (row == head.row) {
    if (col > head.col) return static_cast<size_t>(col - head.col);
    if (col < head.col) return 1 + static_cast<size_t>(col);
    return 0;
  }
  const int line_ends = row < head.row ? row : row - head.row;
  return (row < head.row ? 2 : 0) + 2 * static_cast<size_t>(line_ends) + static_cast<size_t>(col);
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
  out.resize(at + head_move_size(head, row, col));
  move_head(head, row, col, out.data() + at);
}

}  // namespace lb::device
