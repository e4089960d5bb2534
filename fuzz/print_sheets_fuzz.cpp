// The printer's layout of arbitrary print-file bytes: the same sheets whatever
// the pieces the bytes come in, the same as a printer head moved byte by byte,
// the same count and widest row when only counting, at least one sheet, never
// more than 66 rows to a sheet, no row ending in a blank, and each sheet the
// same when laid out alone from where the count says it begins.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pdf/print_sheets.h"

namespace {

std::vector<std::vector<std::string>> lay_out(std::string_view bytes, size_t piece) {
  std::vector<std::vector<std::string>> sheets;
  lb::pdf::SheetLayout layout([&](const lb::pdf::Sheet& s) {
    if (s.used < 0 || s.used > lb::pdf::kSheetRows) std::abort();
    sheets.emplace_back(s.rows.begin(), s.rows.begin() + s.used);
  });
  for (size_t at = 0; at < bytes.size(); at += piece) layout.feed(bytes.substr(at, piece));
  layout.finish();
  if (sheets.empty() || layout.sheets() != static_cast<long>(sheets.size())) std::abort();
  for (const auto& sheet : sheets)
    for (const std::string& row : sheet)
      if (!row.empty() && row.back() == ' ') std::abort();
  return sheets;
}

// The head moved one byte at a time, as the layout's rules say.
std::vector<std::vector<std::string>> byte_by_byte(std::string_view bytes, size_t& widest) {
  std::vector<std::vector<std::string>> sheets;
  std::vector<std::string> rows(lb::pdf::kSheetRows);
  int row = 0, used = 0;
  size_t col = 0;
  auto next_sheet = [&](bool last) {
    bool empty = true;
    for (int r = 0; r < used; ++r) {
      widest = std::max(widest, rows[r].size());
      empty = empty && rows[r].empty();
    }
    if (!empty || !sheets.empty() || last) sheets.emplace_back(rows.begin(), rows.begin() + used);
    for (auto& r : rows) r.clear();
    used = 0;
    row = 0;
  };
  for (const char c : bytes) {
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      if (++row == lb::pdf::kSheetRows) next_sheet(false);
    } else if (c == '\f') {
      next_sheet(false);
    } else {
      used = std::max(used, row + 1);
      if (!lb::pdf::SheetLayout::blank(static_cast<unsigned char>(c))) {
        if (rows[row].size() <= col) rows[row].resize(col + 1, ' ');
        rows[row][col] = c;
      }
      ++col;
    }
  }
  next_sheet(sheets.empty());
  return sheets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 17;  // the first byte picks the piece size
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto sheets = lay_out(bytes, piece);
  if (sheets != lay_out(bytes, bytes.size() + 1)) std::abort();
  size_t widest = 0;
  if (sheets != byte_by_byte(bytes, widest)) std::abort();
  lb::pdf::SheetLayout count(nullptr);
  count.feed(bytes);
  count.finish();
  if (count.sheets() != static_cast<long>(sheets.size()) || count.widest() != widest) std::abort();
  // Each sheet laid out alone from where it begins is the same sheet.
  std::vector<lb::pdf::SheetStart> starts;
  lb::pdf::SheetLayout where(nullptr);
  where.keep_starts(&starts);
  where.feed(bytes);
  where.finish();
  if (starts.size() != sheets.size()) std::abort();
  std::vector<std::vector<std::string>> alone;
  lb::pdf::SheetLayout one([&](const lb::pdf::Sheet& s) { alone.emplace_back(s.rows.begin(), s.rows.begin() + s.used); });
  for (size_t i = 0; i < starts.size(); ++i) {
    const uint64_t end = i + 1 < starts.size() ? starts[i + 1].offset - 1 : bytes.size();
    if (end < starts[i].offset || end > bytes.size()) std::abort();
    one.restart(starts[i].col);
    one.feed(bytes.substr(starts[i].offset, end - starts[i].offset));
    one.finish();
  }
  if (alone != sheets) std::abort();
  return 0;
}
