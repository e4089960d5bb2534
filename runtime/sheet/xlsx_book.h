// A spreadsheet file (.xlsx) written row by row with memory that does not
// grow with the rows: each sheet's rows go to a temporary file of the
// library's as they are given (rows of a sheet in order, cells of a row in
// any order), and the file is put together when it is written out.
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/status.h"

namespace lb::sheet {

// The rows and columns a sheet holds.
inline constexpr uint32_t kMaxRows = 1048576;
inline constexpr uint16_t kMaxColumns = 16384;
// The longest sheet name, in characters.
inline constexpr size_t kMaxNameChars = 31;

struct BookInfo {
  std::string title, subject, author, company, keywords, comments;
  std::tm created{};  // local time; see also set_created()
  std::vector<std::pair<std::string, std::string>> custom;  // name, text
};

// How a cell shows: plain, a title (bold), an amount (#,##0.00), a count
// (#,##0), an amount in bold (totals).
enum class Look : uint8_t { Plain, Title, Money, Count, MoneyTotal, TitleTotal };

class XlsxBook {
 public:
  // `operation` and `file` name the errors. Fails when the library's
  // temporary files cannot be made.
  static Result<std::unique_ptr<XlsxBook>> create(const BookInfo& info, std::string operation, std::string file);
  ~XlsxBook();  // nothing is written unless write_to() was called
  XlsxBook(const XlsxBook&) = delete;
  XlsxBook& operator=(const XlsxBook&) = delete;

  // Adds a sheet at the end; its number, from 0. The name must be valid
  // (see valid_sheet_name) and not yet taken in any case.
  Result<int> add_sheet(const std::string& name);

  // Cells: row and column from 0. A row before the sheet's current row is
  // an error (rows are written in order).
  Status text(int sheet, uint32_t row, uint16_t col, const std::string& utf8, Look look = Look::Plain);
  Status number(int sheet, uint32_t row, uint16_t col, double value, Look look);
  // A formula (without "="), with the value it gives stored beside it.
  Status formula(int sheet, uint32_t row, uint16_t col, const std::string& formula, double value, Look look);

  // Settings of a sheet, taken at any time before write_to().
  void column_width(int sheet, uint16_t col, double characters);
  void freeze_rows(int sheet, uint32_t rows);            // the first `rows` stay in view
  void autofilter(int sheet, uint32_t last_row, uint16_t last_col);  // from A1
  void print_landscape_a4_fit_width(int sheet, uint32_t title_rows);  // title rows repeat on every page

  // The creation time the file's properties give (local time).
  void set_created(const std::tm& created);

  // Puts the file together into the file open on `fd` (empty, positioned at
  // 0). The book is used up either way.
  Status write_to(int fd);

 private:
  XlsxBook() = default;
  Status failed(int code, const char* what) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when `name` may name a sheet: 1 to 31 characters, none of []:*?/\,
// not starting or ending with an apostrophe.
bool valid_sheet_name(std::string_view name);
// `name` made valid: forbidden characters become "_", leading and trailing
// apostrophes go, at most `most` characters are kept; "_" for nothing left.
std::string sheet_name_from(std::string_view name, size_t most = kMaxNameChars);
// The characters of a UTF-8 text.
size_t utf8_chars(std::string_view text);
// A reference to a range of one column on sheet `name`, from another sheet
// ('B 204'!H2:H40) or, with `name` empty, on the same sheet (H2:H40); rows
// and columns from 0.
std::string range_ref(std::string_view name, uint16_t col, uint32_t first_row, uint32_t last_row);
std::string cell_ref(std::string_view name, uint16_t col, uint32_t row);

}  // namespace lb::sheet
