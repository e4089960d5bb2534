// The printer's view of a print file: rows, columns, overprinting and sheets,
// whatever the pieces the bytes come in.
#include "runtime/pdf/print_sheets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lb::pdf {
namespace {

using Sheets = std::vector<std::vector<std::string>>;

// Lays `bytes` out in pieces of `piece` bytes and checks the result against a count and against
// each sheet laid out alone. `piece` must not be 0, or the loop would never advance. Empty input
// feeds nothing, and finish() alone hands over its one sheet.
Sheets lay_out(const std::string& bytes, size_t piece, size_t* widest = nullptr) {
  Sheets out;
  // Rows are copied out because the layout clears and reuses its sheet after the call.
  SheetLayout layout([&](const Sheet& s) { out.emplace_back(s.rows.begin(), s.rows.begin() + s.used); });
  for (size_t at = 0; at < bytes.size(); at += piece) layout.feed(std::string_view(bytes).substr(at, piece));
  layout.finish();
  EXPECT_EQ(layout.sheets(), static_cast<long>(out.size()));
  if (widest) *widest = layout.widest();
  // Counting alone, with no sheets handed over, finds the same.
  SheetLayout count(nullptr);
  for (size_t at = 0; at < bytes.size(); at += piece) count.feed(std::string_view(bytes).substr(at, piece));
  count.finish();
  EXPECT_EQ(count.sheets(), layout.sheets());
  // Without a callback feed() only resizes rows, so this holds that branch to the widths of the
  // ones that write cells.
  EXPECT_EQ(count.widest(), layout.widest());
  // Each sheet laid out alone, from where the count says it begins to the
  // byte before the next one's beginning, is the same sheet.
  std::vector<SheetStart> starts;
  SheetLayout where(nullptr);
  where.keep_starts(&starts);
  where.feed(bytes);
  where.finish();
  EXPECT_EQ(starts.size(), out.size());
  Sheets alone;
  SheetLayout one([&](const Sheet& s) { alone.emplace_back(s.rows.begin(), s.rows.begin() + s.used); });
  for (size_t i = 0; i < starts.size(); ++i) {
    // Leaves out the FF or LF that ended the sheet: fed again, it would hand the sheet over, and
    // finish() would then add an empty one. For "a\r\nb\f\r\r\nc" the second start is offset 5, so
    // sheet 0 is bytes 0 to 3.
    const uint64_t end = i + 1 < starts.size() ? starts[i + 1].offset - 1 : bytes.size();
    // The head's column carries over a sheet's end: in that example sheet 1 begins at column 1,
    // after the "b".
    one.restart(starts[i].col);
    one.feed(std::string_view(bytes).substr(starts[i].offset, end - starts[i].offset));
    one.finish();
  }
  EXPECT_EQ(alone, out);
  return out;
}

TEST(SheetLayout, RowsColumnsOverprintAndSheets) {
  std::string tall;
  // 67 rows: the 66th LF ends the first sheet and the last "x" stands alone on the second. The LF
  // after it adds no row, since only a run of characters raises `used`.
  for (int i = 0; i < kSheetRows + 1; ++i) tall += "x\r\n";
  std::vector<std::string> full(kSheetRows, "x");
  struct Case {
    const char* name;
    std::string bytes;
    Sheets sheets;
    size_t widest;
  };
  const Case cases[] = {
      {"rows end with CR LF", "\r\n  ab\r\n c", {{"", "  ab", " c"}}, 4},
      {"a lone CR goes back to column 0 and the later text overprints", "ab\r  cd", {{"abcd"}}, 4},
      {"a blank leaves what is printed", "abc\r x", {{"axc"}}, 3},
      {"trailing blanks only move the head", "ab   \r\ncd  ", {{"ab", "cd"}}, 2},
      {"bytes 0 and 255 print nothing", std::string("a\0b\377c", 5), {{"a b c"}}, 5},
      {"LF alone goes down and keeps the column", "ab\ncd", {{"ab", "  cd"}}, 4},
      {"FF CR starts a sheet", "a\r\nb\f\r\r\nc", {{"a", "b"}, {"", "c"}}, 1},
      {"FF before anything printed feeds out earlier paper", "\f\r\r\n  a", {{"", "  a"}}, 3},
      {"a sheet ends after 66 rows, as on a printer", tall, {full, {"x"}}, 1},
      {"an empty file is one empty sheet", "", {{}}, 0},
      {"control bytes other than CR LF FF are characters", "\x01\x1A", {{"\x01\x1A"}}, 2},
      {"a row of 1500 characters, LF alone after it",
       std::string(1500, 'x') + "\n\rb\fc",
       {{std::string(1500, 'x'), "b"}, {" c"}},
       1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pieces of 1 split every CR LF pair, and 3 cuts at shifting places; size + 1 feeds everything
    // at once and stays above 0 for the empty file.
    for (size_t piece : {size_t{1}, size_t{3}, c.bytes.size() + 1}) {
      SCOPED_TRACE(piece);
      size_t widest = 0;
      EXPECT_EQ(lay_out(c.bytes, piece, &widest), c.sheets);
      EXPECT_EQ(widest, c.widest);
    }
  }
}

}  // namespace
}  // namespace lb::pdf
