// A print file as a PDF document, page for page: A4 portrait, one
// monospaced font embedded, every character real text (selectable,
// searchable) at its own row and column. The pages are laid out and
// deflated on several threads and written in their order as they come.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "runtime/core/status.h"
#include "runtime/pdf/document_info.h"

namespace lb::pdf {

// The paper and where the text may stand on it, in PDF points.
inline constexpr double kA4Width = 595.2756;   // 210 mm
inline constexpr double kA4Height = 841.8898;  // 297 mm
inline constexpr double kMargin = 34.0157;     // 12 mm on every side
// Columns the font is sized for at least, so that a narrow listing does not
// come out in a giant font.
inline constexpr int kMinColumns = 80;

// Where the characters of a sheet stand, in points from the page's top
// left: column c of row r has its left edge at left + c * advance and its
// baseline at first_baseline + r * pitch; `top` is row 0's top edge.
struct PageGrid {
  double size = 10;  // font size
  double advance = 6;
  double pitch = 11;
  double left = kMargin;
  double top = kMargin;
  double first_baseline = kMargin;
};

// The grid for print files whose widest row has `widest` characters: the
// font as large as lets max(widest, kMinColumns) columns and 66 rows fit
// inside the margins, the rows spread over the height, the columns centred.
Result<PageGrid> page_grid(size_t widest);

// Called before each page is drawn, with its number (from 1) and the number
// of pages; false stops the document there.
using PageProgress = std::function<bool(long page, long pages)>;

// Reads the print file on `print_fd` (with pread from offset 0, twice: once
// to count its sheets, find its widest row and note where each sheet
// begins, once to lay them out, so that what is on the pages is exactly what
// is in the file) and writes the PDF to `pdf_fd` from its current position. The font size makes the widest row
// (at least kMinColumns) and the sheet's 66 rows fit inside the margins.
// Errors, each naming `file`: Read (the print file), Write (the PDF, with
// errno), Open (no monospaced font; a character the font lacks shows as "?"), and
// Write with the detail "stopped" when `progress` said to stop. Throws
// std::bad_alloc when memory runs out.
Status write_sheet_pdf(int print_fd, int pdf_fd, const DocumentInfo& info, const PageProgress& progress,
                       const std::string& operation, const std::string& file);

// The detail of the error write_sheet_pdf returns when progress stopped it.
inline constexpr const char* kStoppedDetail = "stopped";

}  // namespace lb::pdf
