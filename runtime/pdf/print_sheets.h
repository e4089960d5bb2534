// A print file's bytes laid out as sheets of paper: the printer's view of
// blanks, CR, LF and FF, so that every byte stands at its own row and column.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lb::pdf {

// Rows on one sheet: the form length of the continuous paper the listing was
// made for (11 inches at 6 lines per inch).
inline constexpr int kSheetRows = 66;

// One sheet: each row holds its cells from column 0, with no trailing blanks.
struct Sheet {
  std::array<std::string, kSheetRows> rows;
  int used = 0;  // rows 0 to used - 1 may hold text
};

// Where a sheet begins in the bytes fed: the offset of its first byte and
// the head's column there (FF and a row past the last keep the column).
struct SheetStart {
  uint64_t offset = 0;
  size_t col = 0;
};

// Lays out a print file fed in pieces of any size:
// - FF starts a new sheet (the column stays where it was);
// - CR goes back to column 0, LF goes down a row; a row past the sheet's
//   last goes on at the top of the next sheet, as on a printer;
// - any other byte is a character at the head, which then moves one column
//   right; a blank (0x20, and 0x00 and 0xFF, which code page 437 shows
//   blank) leaves what is already there, another character takes the cell,
//   so a lone CR and blanks reach a column again without erasing it.
class SheetLayout {
 public:
  using SheetDone = std::function<void(const Sheet&)>;
  explicit SheetLayout(SheetDone done) : done_(std::move(done)) {}

  void feed(std::string_view bytes);
  // Hands over the last sheet. A print file always has at least one.
  void finish();
  // Sheets fed out before the first character (a listing that begins with
  // FF) are not handed over; the last sheet always is when none was.

  // What the sheets handed over so far need: their number and the widest row.
  long sheets() const { return sheets_; }
  size_t widest() const { return widest_; }

  // Keeps in `starts` where each sheet handed over from now on begins, so
  // that each can later be laid out on its own: the bytes of sheet i run from
  // starts[i].offset to the byte that ends it, at starts[i + 1].offset - 1
  // (FF or LF), the last one's to the end.
  void keep_starts(std::vector<SheetStart>* starts) { starts_ = starts; }

  // Forgets everything fed so far, the rows' room kept, to lay out the bytes
  // of one sheet that begins with the head at column `col`; finish() then
  // hands it over.
  void restart(size_t col);

  static bool blank(unsigned char c) { return c == ' ' || c == 0x00 || c == 0xFF; }

 private:
  void next_sheet(bool last);

  SheetDone done_;
  Sheet sheet_;
  int row_ = 0;
  size_t col_ = 0;
  long sheets_ = 0;
  size_t widest_ = 0;
  uint64_t fed_ = 0;  // bytes fed before the piece being laid out
  SheetStart start_;  // of the sheet being laid out
  std::vector<SheetStart>* starts_ = nullptr;
};

}  // namespace lb::pdf
