// The memo viewer's rows on arbitrary bytes, read as code page 437 or as
// UTF-8: walking the lazily wrapped rows
// forwards, backwards from the end, and back from each row, gives the rows
// wrapped from the start in one pass, and every row fits the window. The
// backward walk sees the bytes only as the rows hand them to the fill, as
// with a large file read where it is looked at.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/form/memo_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the window width and whether the text is read as
  // UTF-8; the rest is the file.
  const size_t width = 3 + (data[0] & 0x7F) % 90;
  const auto encoding = (data[0] & 0x80) ? lb::text::TextEncoding::Utf8 : lb::text::TextEncoding::Cp437;
  const std::string_view text =
      lb::form::memo_body(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const std::vector<std::string> expected = lb::form::memo_rows_eager(text, width, encoding);

  lb::form::MemoRows rows(text, width, {}, encoding);
  std::vector<size_t> starts;
  for (std::optional<size_t> at = 0; at; at = rows.next(rows.row_at(*at))) {
    const lb::form::MemoRow row = rows.row_at(*at);
    // Every character is one cell: a row never holds more cells than the window.
    if (lb::form::memo_row_cells(text, row, encoding).size() > width) std::abort();
    if (starts.size() >= expected.size() || lb::form::memo_row_text(text, row) != expected[starts.size()]) std::abort();
    starts.push_back(*at);
  }
  if (starts.size() != expected.size()) std::abort();

  // A fresh object for the backward walk, so that it starts with nothing
  // known, over bytes that are zero until filled.
  std::string shown(text.size(), '\0');
  lb::form::MemoRows back(
      shown, width,
      [&](size_t from, size_t to) {
        if (from > to || to > text.size()) std::abort();
        shown.replace(from, to - from, text.substr(from, to - from));
      },
      encoding);
  if (back.last() != starts.back()) std::abort();
  size_t k = starts.size() - 1;
  for (std::optional<size_t> at = back.last(); at; at = back.prev(*at)) {
    if (*at != starts[k] || lb::form::memo_row_text(shown, back.row_at(*at)) != expected[k]) std::abort();
    if (k == 0) {
      if (back.prev(*at)) std::abort();
      break;
    }
    --k;
  }
  if (k != 0) std::abort();
  return 0;
}
