/*
 * Builds a workbook row by row as the listing runs, then writes it under its final name. The first
 * line after a budget total opens a sheet; lines feed running sums for category, budget and
 * listing, and a total row writes those sums with formulas over the rows above. A category's total
 * has to come before its budget's, because the budget total closes the sheet. The first failure
 * stays in status_ and later rows are passed over. The summary is filled last, once the cells of
 * the budget totals are known.
 */
#include "reports/listing_xlsx.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

#include "reports/listing_pdf.h"
#include "runtime/platform/file_writes.h"
#include "runtime/platform/files.h"
#include "runtime/text/cp437.h"
#include "runtime/text/format.h"

namespace lb::reports {
namespace {

std::atomic<uint32_t> g_rows_for_tests{0};

constexpr const char* kOperation = "PLANILHA";
constexpr const char* kStopped = "stopped";

// The characters "#,##0.00" shows for `value`.
double money_chars(double value) {
  // Counts by division: 1234.5 has 4 digits, 1 comma and 3 for the point and cents, so 8 as in
  // "1,234.50". The cap of 400 ends the loop for infinity, which never falls below ten; the
  // largest finite double has 309 digits.
  double a = std::fabs(value);
  int digits = 1;
  while (a >= 10 && digits < 400) {
    a /= 10;
    ++digits;
  }
  return digits + (digits - 1) / 3 + 3 + (value < 0 ? 1 : 0);
}

}  // namespace

std::string listing_xlsx_name(std::string_view ORC) {
  std::string name = listing_pdf_name(ORC);
  // Counts on listing_pdf_name ending in ".PDF": LISTAGEM_B20412.PDF becomes LISTAGEM_B20412.XLSX.
  name.replace(name.size() - 4, 4, ".XLSX");
  return name;
}

void set_sheet_rows_for_tests(uint32_t rows) {
  g_rows_for_tests = rows;
}

ListingSheets::ListingSheets(const Setup& setup)
    : setup_(setup), rows_per_sheet_(g_rows_for_tests ? g_rows_for_tests.load() : sheet::kMaxRows) {
  // With a description in column 2 the rest run from 3 to 9 and columns_ is 10; without it they
  // run from 2 to 8 and columns_ is 9. These members have no initial values, so they are set
  // before the early return.
  uint16_t c = setup.description ? 3 : 2;
  if (!setup.description) c_desc_ = UINT16_MAX;
  c_unit_ = c++;
  c_qty_ = c++;
  c_rate_ = c++;
  c_price_ = c++;
  c_sem_ = c++;
  c_bdi_ = c++;
  c_total_ = c++;
  columns_ = c;

  sheet::BookInfo info;
  info.title = document_title(setup.ORC);
  info.subject = "Proposta " + shown_number(setup.ORC);
  info.keywords = setup.ORC;
  info.author = setup.creator;
  info.comments = "Valores da listagem: cada linha truncada em centavos, totais somados em centavos.";
  info.custom = {{"Proposta", shown_number(setup.ORC)}};
  auto made = sheet::XlsxBook::create(info, kOperation, listing_xlsx_name(setup.ORC));
  if (!made) {
    status_ = made.error();
    return;
  }
  book_ = std::move(made.value());
  // Excel reserves the sheet name History, so a budget called that becomes "History (2)".
  taken_ = {"HISTORY"};
  (void)open_sheet("Resumo");  // written last, shown first
}

ListingSheets::~ListingSheets() = default;

std::string ListingSheets::unique_name(const std::string& wanted) {
  std::string name = wanted;
  // Compares in upper case, as Excel takes names differing only in case for the same. The name is
  // cut afresh for each suffix: of 31 characters, " (2)" leaves 27 and " (10)" leaves 26.
  for (int n = 2; std::find(taken_.begin(), taken_.end(), text::upper(name)) != taken_.end(); ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    name = sheet::sheet_name_from(wanted, sheet::kMaxNameChars - suffix.size()) + suffix;
  }
  taken_.push_back(text::upper(name));
  return name;
}

int ListingSheets::open_sheet(const std::string& wanted) {
  const std::string name = unique_name(wanted);
  auto added = book_->add_sheet(name);
  if (!added) {
    keep(added.error());
    return -1;
  }
  // These three lists are indexed by sheet number, so they grow together and only once the sheet
  // exists. The summary, opened first, is 0.
  names_.push_back(name);
  widths_.emplace_back(columns_, 0.0);
  rows_.push_back(0);
  return *added;
}

// Trailing blanks go in either case. The result lives in buffer_ and holds only until the next
// call, so keep a copy if it is needed longer.
const std::string& ListingSheets::utf8(std::string_view cp437, bool trim_left) {
  size_t end = cp437.find_last_not_of(' ');
  cp437 = end == std::string_view::npos ? std::string_view() : cp437.substr(0, end + 1);
  if (trim_left) cp437.remove_prefix(std::min(cp437.size(), cp437.find_first_not_of(' ')));
  buffer_ = text::cp437_to_utf8(cp437);
  return buffer_;
}

void ListingSheets::text(uint32_t row, uint16_t col, std::string_view cp437, bool trim_left) {
  const std::string& s = utf8(cp437, trim_left);
  if (s.empty()) return;
  keep(book_->text(sheet_, row, col, s));
  double& w = widths_[static_cast<size_t>(sheet_)][col];
  w = std::max(w, static_cast<double>(sheet::utf8_chars(s)));
}

void ListingSheets::money(uint32_t row, uint16_t col, double value) {
  keep(book_->number(sheet_, row, col, value, sheet::Look::Money));
  double& w = widths_[static_cast<size_t>(sheet_)][col];
  w = std::max(w, money_chars(value));
}

void ListingSheets::title_row(int sheet) {
  std::vector<std::pair<uint16_t, const char*>> titles = {
      {c_seq_, "SEQ"},          {c_comp_, "COMPOSICAO"},  {c_unit_, "UNID"},       {c_qty_, "QUANTIDADE"},
      {c_rate_, "BDI"},         {c_price_, "PRECO"},      {c_sem_, "TOTAL SEM BDI"}, {c_bdi_, "VALOR BDI"},
      {c_total_, "TOTAL"}};
  if (setup_.description) titles.emplace_back(c_desc_, "DESCRICAO");
  for (const auto& [col, title] : titles) {
    keep(book_->text(sheet, 0, col, title, sheet::Look::Title));
    double& w = widths_[static_cast<size_t>(sheet)][col];
    w = std::max(w, static_cast<double>(std::string_view(title).size()));
  }
}

void ListingSheets::open_budget(std::string_view budget) {
  std::string name = utf8(budget, true);
  base_name_ = name.empty() ? "(em branco)" : sheet::sheet_name_from(name);
  pieces_ = 1;
  sheet_ = open_sheet(base_name_);
  if (sheet_ < 0) return;
  title_row(sheet_);
  row_ = 1;
  open_ = true;
  budget_before_.clear();
  category_before_.clear();
  budget_first_ = category_first_ = 1;
  budget_sem_bdi_ = budget_bdi_ = category_sem_bdi_ = category_bdi_ = {};
  category_.clear();
}

// Hands out row_ and moves it on. With rows_per_sheet_ at 5, rows 1 to 4 are used; the next call
// notes them as a segment, opens the budget's sheet " (2)" and returns 1. It can change sheet_ and
// both first rows, so read those after the call, and check ok() before using the row.
uint32_t ListingSheets::next_row() {
  if (row_ >= rows_per_sheet_) {
    // The sheet is full: the budget goes on on a sheet of its own, with the
    // rows so far of its budget and category kept for the totals.
    if (row_ > budget_first_) budget_before_.push_back({sheet_, budget_first_, row_ - 1});
    // Right after a category total category_first_ equals row_, and no empty range is noted.
    if (row_ > category_first_) category_before_.push_back({sheet_, category_first_, row_ - 1});
    rows_[static_cast<size_t>(sheet_)] = row_;
    const std::string suffix = " (" + std::to_string(++pieces_) + ")";
    const int next = open_sheet(sheet::sheet_name_from(base_name_, sheet::kMaxNameChars - suffix.size()) + suffix);
    if (next < 0) return row_;
    sheet_ = next;
    title_row(sheet_);
    row_ = budget_first_ = category_first_ = 1;
  }
  return row_++;
}

void ListingSheets::line(const SheetLine& l) {
  if (!ok()) return;
  if (!open_) open_budget(l.budget);
  if (!ok()) return;
  const uint32_t row = next_row();
  if (!ok()) return;
  // The label comes from the category's first line: "01.001.0001-0" gives "01". If those two
  // characters are blank it stays empty and the next line is tried.
  if (category_.empty()) category_ = utf8(l.composition.substr(0, 2), false);
  text(row, c_seq_, l.seq, false);
  text(row, c_comp_, l.composition, false);
  if (setup_.description) text(row, c_desc_, l.description, false);
  text(row, c_unit_, l.unit, false);
  money(row, c_qty_, l.quantity);
  money(row, c_rate_, l.rate);
  money(row, c_price_, l.price);
  money(row, c_sem_, l.sem_bdi);
  money(row, c_bdi_, l.bdi);
  money(row, c_total_, l.total);
  category_sem_bdi_.add(l.sem_bdi);
  category_bdi_.add(l.bdi);
  budget_sem_bdi_.add(l.sem_bdi);
  budget_bdi_.add(l.bdi);
  all_sem_bdi_.add(l.sem_bdi);
  all_bdi_.add(l.bdi);
  // The rate is offered to the groups before the match, so that a line which opens a group counts
  // in it. A fourth rate finds no group and shows only in the overall sums.
  take_rate(groups_, l.rate);
  for (int g = 0; g < 3; ++g) {
    if (groups_[g].CONTBDI && groups_[g].BDINV == l.rate) {
      group_bdi_[g].add(l.bdi);
      ++group_lines_[g];
    }
  }
}

std::string ListingSheets::subtotal(uint16_t col, const std::vector<Segment>& before, uint32_t first,
                                    uint32_t last) const {
  // Function 9 sums and skips cells that are SUBTOTALs themselves, so a budget's range may run
  // over its category totals. With lines in rows 1 and 2 and their category total in row 3, the
  // budget total in row 4 covers 1 to 3 and still counts each line once.
  std::string f = "SUBTOTAL(9";
  for (const Segment& s : before) f += "," + sheet::range_ref(names_[static_cast<size_t>(s.sheet)], col, s.first, s.last);
  if (last >= first) f += "," + sheet::range_ref("", col, first, last);
  // 10 is the length of "SUBTOTAL(9": no range was added, which makes no valid formula. The empty
  // result has total_row write the plain amount.
  if (f.size() == 10) return {};
  return f + ")";
}

void ListingSheets::total_row(std::string_view label, const std::vector<Segment>& before, uint32_t first,
                              const CentSum& sem_bdi, const CentSum& bdi, double total) {
  // `first` is a copy that belongs to the old sheet if next_row opens a new one, while `before`
  // refers to the member next_row adds to. On a new sheet `from` is 1 and the last row 0, an empty
  // range, which leaves just the segments.
  const int sheet_before = sheet_;
  const uint32_t row = next_row();  // a full sheet moves the rows so far into `before`
  if (!ok()) return;
  // On a sheet of its own the total covers none of its rows.
  const uint32_t from = sheet_ == sheet_before ? first : row;
  keep(book_->text(sheet_, row, c_comp_, std::string(label), sheet::Look::TitleTotal));
  double& w = widths_[static_cast<size_t>(sheet_)][c_comp_];
  w = std::max(w, static_cast<double>(label.size()));
  const std::pair<uint16_t, double> cells[] = {{c_sem_, sem_bdi.value()}, {c_bdi_, bdi.value()}, {c_total_, total}};
  for (const auto& [col, value] : cells) {
    const std::string f = subtotal(col, before, from, row - 1);
    keep(f.empty() ? book_->number(sheet_, row, col, value, sheet::Look::MoneyTotal)
                   : book_->formula(sheet_, row, col, f, value, sheet::Look::MoneyTotal));
    double& cw = widths_[static_cast<size_t>(sheet_)][col];
    cw = std::max(cw, money_chars(value));
  }
}

void ListingSheets::category_total(const CentSum& T1) {
  if (!ok() || !open_) return;
  total_row("TOTAL CATEGORIA " + category_, category_before_, category_first_, category_sem_bdi_, category_bdi_,
            T1.value());
  // Without this the next category's total would count these rows on earlier sheets again. row_ is
  // already the row after the total.
  category_before_.clear();
  category_first_ = row_;
  category_sem_bdi_ = category_bdi_ = {};
  category_.clear();
}

void ListingSheets::budget_total(const CentSum& T2) {
  if (!ok() || !open_) return;
  total_row("TOTAL ORCAM.", budget_before_, budget_first_, budget_sem_bdi_, budget_bdi_, T2.value());
  if (!ok()) return;
  // sheet_ is read after total_row, which may have moved to a new sheet; row_ - 1 is the total's
  // own row there. The summary's references are built from this pair.
  budgets_.push_back({base_name_, sheet_, row_ - 1, budget_sem_bdi_, budget_bdi_, T2.value()});
  rows_[static_cast<size_t>(sheet_)] = row_;
  // No budget texts are compared: this flag alone makes the next line open a new sheet.
  open_ = false;
}

void ListingSheets::grand_total(const CentSum& T3) {
  grand_ = T3.value();
}

void ListingSheets::settle_sheet(int sheet, uint32_t rows, uint16_t columns) {
  const std::vector<double>& w = widths_[static_cast<size_t>(sheet)];
  for (uint16_t c = 0; c < columns; ++c) book_->column_width(sheet, c, std::max(4.0, w[c]) + 2);
  book_->freeze_rows(sheet, 1);
  // The filter's last row counts from 0, so 40 rows end at 39. The max keeps 0 rows from wrapping
  // round to the largest uint32_t.
  book_->autofilter(sheet, std::max<uint32_t>(rows, 1) - 1, static_cast<uint16_t>(columns - 1));
  book_->print_landscape_a4_fit_width(sheet, 1);
}

void ListingSheets::write_summary() {
  constexpr int kSummary = 0;
  sheet_ = kSummary;
  auto title = [&](uint32_t row, uint16_t col, const char* s) {
    keep(book_->text(kSummary, row, col, s, sheet::Look::Title));
    double& w = widths_[kSummary][col];
    w = std::max(w, static_cast<double>(std::string_view(s).size()));
  };
  auto label = [&](uint32_t row, const std::string& s, sheet::Look look) {
    keep(book_->text(kSummary, row, 0, s, look));
    double& w = widths_[kSummary][0];
    w = std::max(w, static_cast<double>(sheet::utf8_chars(s)));
  };
  auto amount = [&](uint32_t row, uint16_t col, double value, const std::string& f, sheet::Look look) {
    keep(f.empty() ? book_->number(kSummary, row, col, value, look) : book_->formula(kSummary, row, col, f, value, look));
    double& w = widths_[kSummary][col];
    w = std::max(w, money_chars(value));
  };
  title(0, 0, "ORCAMENTO");
  title(0, 1, "TOTAL SEM BDI");
  title(0, 2, "VALOR BDI");
  title(0, 3, "TOTAL");
  uint32_t row = 1;
  for (const Budget& b : budgets_) {
    label(row, b.name, sheet::Look::Plain);
    const std::string& sheet = names_[static_cast<size_t>(b.sheet)];
    amount(row, 1, b.sem_bdi.value(), sheet::cell_ref(sheet, c_sem_, b.row), sheet::Look::Money);
    amount(row, 2, b.bdi.value(), sheet::cell_ref(sheet, c_bdi_, b.row), sheet::Look::Money);
    amount(row, 3, b.total, sheet::cell_ref(sheet, c_total_, b.row), sheet::Look::Money);
    ++row;
  }
  // The row of TOTAL GERAL. The filter ends one row above it, which keeps this total and the
  // preview out of it. Two budgets fill rows 1 and 2, the total row 3, and the preview's titles
  // row 5.
  const uint32_t budget_rows = row;
  label(row, "TOTAL GERAL", sheet::Look::TitleTotal);
  CentSum grand_sem = all_sem_bdi_, grand_bdi = all_bdi_;
  const double values[] = {grand_sem.value(), grand_bdi.value(), grand_};
  for (uint16_t col = 1; col <= 3; ++col) {
    const std::string f = budgets_.empty() ? std::string() : "SUM(" + sheet::range_ref("", col, 1, row - 1) + ")";
    amount(row, col, values[col - 1], f, sheet::Look::MoneyTotal);
  }
  row += 2;
  // The preview's lines, as it shows them.
  title(row, 0, "PREVIA");
  title(row, 1, "BDI");
  title(row, 2, "LINHAS");
  title(row, 3, "VALOR");
  ++row;
  label(row, "Total sem BDI", sheet::Look::Plain);
  amount(row++, 3, all_sem_bdi_.value(), {}, sheet::Look::Money);
  for (int g = 0; g < 3; ++g) {
    // The first group is shown whatever its rate; a later one with rate 0 gets no row of its own.
    if (g > 0 && groups_[g].BDINV == 0) continue;
    label(row, "Total BDI (" + text::alltrim(text::str(groups_[g].BDINV, 6, 2)) + ")", sheet::Look::Plain);
    amount(row, 1, groups_[g].BDINV, {}, sheet::Look::Money);
    keep(book_->number(kSummary, row, 2, static_cast<double>(group_lines_[g]), sheet::Look::Count));
    amount(row++, 3, group_bdi_[g].value(), {}, sheet::Look::Money);
  }
  // Summed over every line, including rates beyond the three groups, so it can exceed the group
  // rows above.
  label(row, "Total BDIs", sheet::Look::Plain);
  amount(row++, 3, all_bdi_.value(), {}, sheet::Look::Money);
  CentSum all = all_sem_bdi_;
  all.add(all_bdi_);
  label(row, "Total Geral", sheet::Look::TitleTotal);
  amount(row++, 3, all.value(), {}, sheet::Look::MoneyTotal);

  const std::vector<double>& w = widths_[kSummary];
  for (uint16_t c = 0; c < 4; ++c) book_->column_width(kSummary, c, std::max(4.0, w[c]) + 2);
  book_->freeze_rows(kSummary, 1);
  book_->autofilter(kSummary, budget_rows - 1, 3);
  book_->print_landscape_a4_fit_width(kSummary, 1);
}

Status ListingSheets::write_to(int fd) {
  if (!ok()) return status_;
  // A budget still without its total has not saved its row count, and write_summary is about to
  // move sheet_ to the summary.
  if (open_) rows_[static_cast<size_t>(sheet_)] = row_;
  write_summary();
  for (size_t s = 1; s < names_.size(); ++s) settle_sheet(static_cast<int>(s), rows_[s], columns_);
  if (!ok()) return status_;
  Status written = book_->write_to(fd);
  // The book is given up even when writing failed, so write_to works once per object and
  // set_created has to come before it.
  book_.reset();
  return written;
}

Status LISTAGEM_XLSX(ListingSheets& sheets, std::string_view ORC, const std::function<bool()>& stopped,
                     std::string& name) {
  const std::string file = listing_xlsx_name(ORC);
  if (!sheets.status().ok()) return sheets.status();
  std::string path = platform::resolve(file);
  if (path.empty()) path = file;
  auto made = platform::replace_held_file(
      path,
      [&](int fd) -> Status {
        Status s = sheets.write_to(fd);
        // Asked after the writing and before the renaming, so a stop during a long write still
        // counts. An empty `stopped` is never asked.
        if (s.ok() && stopped && stopped())
          return make_error(ErrorKind::Write, kOperation, file, kStopped, Allowed::QuitOnly);
        return s;
      },
      kOperation);
  if (!made.ok()) return made.error();
  name = platform::base_name(path);
  return {};
}

std::string sheet_failure_reason(const Error& e) {
  if (e.kind == ErrorKind::Memory) return "memória insuficiente";
  return pdf_failure_reason(e);
}

}  // namespace lb::reports
