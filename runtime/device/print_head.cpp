#include "runtime/device/print_head.h"

namespace lb::device {

void move_head(HeadPosition& head, int row, int col, std::string& out) {
  if (row < 0) row = 0;
  if (col < 0) col = 0;
  if (row == head.row) {
    if (col > head.col) {
      out.append(static_cast<size_t>(col - head.col), ' ');
    } else if (col < head.col) {
      out.push_back('\r');
      out.append(static_cast<size_t>(col), ' ');
    }
  } else {
    int line_ends = row - head.row;
    if (row < head.row) {
      out.append("\f\r");
      line_ends = row;
    }
    for (int i = 0; i < line_ends; ++i) out.append("\r\n");
    out.append(static_cast<size_t>(col), ' ');
  }
  head.row = row;
  head.col = col;
}

}  // namespace lb::device
