// The printer's layout of arbitrary print-file bytes: the same sheets whatever
// the pieces the bytes come in, at least one sheet, never more than 66 rows
// to a sheet, and no row ending in a blank.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 17;  // the first byte picks the piece size
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (lay_out(bytes, piece) != lay_out(bytes, bytes.size() + 1)) std::abort();
  return 0;
}
