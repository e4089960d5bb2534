// The listing as a spreadsheet, LISTAGEM_<proposal>.XLSX: fed by the
// listing's own record loop (the same lines, order and totals), one sheet
// per budget and a first sheet "Resumo" with the budgets' totals and the
// preview's BDI groups; written row by row, so memory does not grow with
// the lines.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reports/cent_sum.h"
#include "reports/preview_scan.h"
#include "runtime/core/status.h"
#include "runtime/sheet/xlsx_book.h"

namespace lb::reports {

// "LISTAGEM_" + the proposal number + ".XLSX"; a character that cannot
// stand in a file name becomes "_".
std::string listing_xlsx_name(std::string_view ORC);

// For tests: the rows a sheet takes before a budget goes on to a sheet
// "<budget> (2)"; 0 puts back the format's own limit.
void set_sheet_rows_for_tests(uint32_t rows);

// One line of the listing: its texts as stored (code page 437) and its
// amounts as the listing computed them.
struct SheetLine {
  std::string_view budget, seq, composition, description, unit;
  double quantity, rate, price, sem_bdi, bdi, total;
};

class ListingSheets {
 public:
  struct Setup {
    std::string ORC;
    std::string creator;  // "lumbrave 1.03"
    bool description = false;  // the proposal has a description field
  };
  explicit ListingSheets(const Setup& setup);
  ~ListingSheets();
  ListingSheets(const ListingSheets&) = delete;
  ListingSheets& operator=(const ListingSheets&) = delete;

  // The record loop's rows, in the listing's order. A line after a budget
  // total (or the first) opens the sheet of its budget.
  void line(const SheetLine& line);
  void category_total(const CentSum& T1);
  void budget_total(const CentSum& T2);
  void grand_total(const CentSum& T3);

  // The creation time in the file's properties: the moment the listing ends.
  void set_created(const std::tm& created) {
    if (book_) book_->set_created(created);
  }

  // The first failure met; once one is met the rest is passed over.
  const Status& status() const { return status_; }
  // Adds "Resumo" and the sheets' settings, and writes the file into `fd`.
  Status write_to(int fd);

 private:
  struct Segment {
    int sheet;
    uint32_t first, last;
  };
  struct Budget {
    std::string name;  // as shown
    int sheet;         // where its total stands
    uint32_t row;
    CentSum sem_bdi, bdi;
    double total = 0;
  };
  bool ok() const { return status_.ok(); }
  void keep(const Status& s) {
    if (status_.ok() && !s.ok()) status_ = s;
  }
  void open_budget(std::string_view budget);
  int open_sheet(const std::string& name);
  uint32_t next_row();  // the row of the next row of the current budget, a new sheet when full
  void title_row(int sheet);
  std::string unique_name(const std::string& wanted);
  const std::string& utf8(std::string_view cp437, bool trim_left);
  void text(uint32_t row, uint16_t col, std::string_view cp437, bool trim_left);
  void money(uint32_t row, uint16_t col, double value);
  std::string subtotal(uint16_t col, const std::vector<Segment>& before, uint32_t first, uint32_t last) const;
  void total_row(std::string_view label, const std::vector<Segment>& before, uint32_t first, const CentSum& sem_bdi,
                 const CentSum& bdi, double total);
  void write_summary();
  void settle_sheet(int sheet, uint32_t rows, uint16_t columns);

  Setup setup_;
  Status status_;
  std::unique_ptr<sheet::XlsxBook> book_;
  uint32_t rows_per_sheet_;
  std::vector<std::string> taken_;  // sheet names in upper case
  std::vector<std::vector<double>> widths_;  // per sheet, per column, in characters
  std::vector<std::string> names_;            // per sheet
  std::vector<uint32_t> rows_;                // rows written per sheet
  // The budget being listed: its sheets, and where its category began.
  bool open_ = false;
  std::string base_name_;
  int pieces_ = 0;
  int sheet_ = -1;
  uint32_t row_ = 0;
  std::vector<Segment> budget_before_, category_before_;
  uint32_t budget_first_ = 1, category_first_ = 1;
  std::string category_;
  CentSum budget_sem_bdi_, budget_bdi_, category_sem_bdi_, category_bdi_;
  std::vector<Budget> budgets_;
  CentSum all_sem_bdi_, all_bdi_;
  double grand_ = 0;
  // The preview's groups, taken in the same order.
  BdiGroup groups_[3];
  CentSum group_bdi_[3];
  int64_t group_lines_[3] = {0, 0, 0};
  std::string buffer_;
  // Columns.
  uint16_t c_seq_ = 0, c_comp_ = 1, c_desc_ = 2, c_unit_, c_qty_, c_rate_, c_price_, c_sem_, c_bdi_, c_total_;
  uint16_t columns_;
};

// Writes the spreadsheet of `sheets` under LISTAGEM_<ORC>.XLSX in the current
// folder: a fresh temporary name, synced and renamed over the old file of
// that name in any case (one another program holds is refused), the folder
// synced. When `stopped()` says so once the file is put together, nothing
// takes the name. On success `name` holds the name the file now has.
Status LISTAGEM_XLSX(ListingSheets& sheets, std::string_view ORC, const std::function<bool()>& stopped,
                     std::string& name);

// Why there is no spreadsheet, in a few words for row 20.
std::string sheet_failure_reason(const Error& error);

}  // namespace lb::reports
