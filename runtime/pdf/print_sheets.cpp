#include "runtime/pdf/print_sheets.h"

#include <algorithm>
#include <cstring>

namespace lb::pdf {
namespace {

// The first `c` in [from, to), or `to`.
const char* first_of(const char* from, const char* to, char c) {
  const void* at = std::memchr(from, c, static_cast<size_t>(to - from));
  return at ? static_cast<const char*>(at) : to;
}

// The first CR, LF or FF in [from, to), or `to`: memchr over windows a few
// rows long, so that a file without one of them is not scanned to its end
// for every row.
const char* first_stop(const char* from, const char* to) {
  constexpr ptrdiff_t kWindow = 512;
  while (from < to) {
    const char* window_end = to - from > kWindow ? from + kWindow : to;
    const char* q = first_of(from, window_end, '\r');
    q = first_of(from, q, '\n');
    q = first_of(from, q, '\f');
    if (q != window_end) return q;
    from = window_end;
  }
  return to;
}

}  // namespace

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
    if (starts_) starts_->push_back(start_);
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
      if (++row_ == kSheetRows) {
        next_sheet(false);
        start_ = {fed_ + static_cast<uint64_t>(p + 1 - bytes.data()), col_};
      }
      ++p;
    } else if (c == '\f') {
      next_sheet(false);
      start_ = {fed_ + static_cast<uint64_t>(p + 1 - bytes.data()), col_};
      ++p;
    } else {
      // A run of characters on one row, written in one go: up to the next
      // CR, LF or FF (found with memchr, as rows end with CR LF).
      const char* q = first_stop(p, end);
      // Blanks at the run's end only move the head.
      const char* last = q;
      while (last > p && blank(static_cast<unsigned char>(last[-1]))) --last;
      const size_t n = static_cast<size_t>(last - p);
      sheet_.used = std::max(sheet_.used, row_ + 1);
      if (n > 0) {
        std::string& row = sheet_.rows[row_];
        if (!done_) {
          // Only counting sheets and measuring rows: the cells are not read.
          if (row.size() < col_ + n) row.resize(col_ + n, ' ');
        } else if (row.size() <= col_) {
          // Nothing printed there yet: the run is copied, 0x00 and 0xFF
          // shown as the blanks they print as.
          row.resize(col_, ' ');
          row.append(p, n);
          if (std::memchr(p, 0x00, n) || std::memchr(p, 0xFF, n))
            for (char* cell = row.data() + col_; cell != row.data() + row.size(); ++cell)
              if (blank(static_cast<unsigned char>(*cell))) *cell = ' ';
        } else {
          if (row.size() < col_ + n) row.resize(col_ + n, ' ');
          char* cell = row.data() + col_;
          for (size_t i = 0; i < n; ++i)
            if (!blank(static_cast<unsigned char>(p[i]))) cell[i] = p[i];
        }
      }
      col_ += static_cast<size_t>(q - p);
      p = q;
    }
  }
  fed_ += bytes.size();
}

void SheetLayout::restart(size_t col) {
  for (int r = 0; r < sheet_.used; ++r) sheet_.rows[r].clear();
  sheet_.used = 0;
  row_ = 0;
  col_ = col;
  sheets_ = 0;
  widest_ = 0;
  fed_ = 0;
  start_ = {0, col};
}

void SheetLayout::finish() {
  next_sheet(sheets_ == 0);
}

}  // namespace lb::pdf
