// The print head of device output to a print file: where it stands, and the
// bytes that move it to a row and column.
#pragma once

#include <cstddef>
#include <string>

namespace lb::device {

// Row and column of the print head. Both start at 0 with the program and
// change only through move_head() and written text, never when a print file
// is opened or closed.
struct HeadPosition {
  int row = 0;
  int col = 0;
};

// Appends to `out` the bytes that take the head from `head` to (row, col),
// and moves `head` there. Negative coordinates count as 0.
// - same row, same column: nothing;
// - same row, further right: the blanks between;
// - same row, further left: CR, then `col` blanks;
// - a lower row: one CR LF per row, then `col` blanks;
// - a higher row: FF CR (a new page), one CR LF per row from 0, then `col` blanks.
void move_head(HeadPosition& head, int row, int col, std::string& out);
// The same bytes written from `out` on, which must have room for
// head_move_room() of them; returns the end of what was written.
char* move_head(HeadPosition& head, int row, int col, char* out);
// At least as many bytes as that move writes.
size_t head_move_room(const HeadPosition& head, int row, int col);

}  // namespace lb::device
