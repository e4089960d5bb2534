#include "runtime/pdf/print_sheets.h"

#include <algorithm>

namespace lb::pdf {

void SheetLayout::next_sheet(bool last) {
  bool empty = true;
  for (int r = 0; r < sheet_.used; ++r) {
    widest_ = std::max(widest_, sheet_.rows[r].size());
    empty = empty && sheet_.rows[r].empty();
  }
  // Paper fed out before anything was printed belongs to what the printer
  // printed before this file.
  if (!empty || sheets_ > 0 || last) {
    ++sheets_;
    if (done_) done_(sheet_);
  }
  for (int r = 0; r < sheet_.used; ++r) sheet_.rows[r].clear();
  sheet_.used = 0;
  row_ = 0;
}

void SheetLayout::feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\r') {
      col_ = 0;
      ++p;
    } else if (c == '\n') {
      if (++row_ == kSheetRows) next_sheet(false);
      ++p;
    } else if (c == '\f') {
      next_sheet(false);
      ++p;
    } else {
      // A run of characters on one row, written in one go.
      const char* q = p;
      while (q < end && *q != '\r' && *q != '\n' && *q != '\f') ++q;
      std::string& row = sheet_.rows[row_];
      sheet_.used = std::max(sheet_.used, row_ + 1);
      // Blanks at the run's end only move the head.
      const char* last = q;
      while (last > p && blank(static_cast<unsigned char>(last[-1]))) --last;
      const size_t n = static_cast<size_t>(last - p);
      if (n > 0) {
        if (row.size() < col_ + n) row.resize(col_ + n, ' ');
        char* cell = row.data() + col_;
        for (size_t i = 0; i < n; ++i)
          if (!blank(static_cast<unsigned char>(p[i]))) cell[i] = p[i];
      }
      col_ += static_cast<size_t>(q - p);
      p = q;
    }
  }
}

void SheetLayout::finish() {
  next_sheet(sheets_ == 0);
}

}  // namespace lb::pdf
