/*
 * Builds a workbook through libxlsxwriter and puts the finished file on a descriptor the caller
 * has opened. create() makes the book with a placeholder descriptor as its output, add_sheet()
 * returns the number that the cell and layout calls take, and write_to() swaps the real output in
 * and closes the book, which frees it. The state between these calls lies in Impl, whose
 * destructor also cleans up a book that was given up. The free functions at the end check and make
 * sheet names and write cell references.
 */
#include "runtime/sheet/xlsx_book.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lb::sheet {
namespace {

// The library reports some failures on standard error as well as in its
// result; on the program's terminal that would land on the screen, so while
// it works standard error goes nowhere (the result says what went wrong).
class QuietStderr {
 public:
  QuietStderr() {
    // Only a terminal is silenced. When standard error goes to a file or a pipe, saved_ stays -1,
    // the messages are kept and the destructor has nothing to undo.
    if (!::isatty(STDERR_FILENO)) return;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    // The copy is made before the replacement; when none can be had, standard error is left alone,
    // since nothing could put it back.
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// Gives the non-const pointer the library takes, null for an empty text. It points into `s`
// itself, so `s` must stay alive and unchanged while the library may read it.
char* owned(const std::string& s) {
  return s.empty() ? nullptr : const_cast<char*>(s.c_str());
}

}  // namespace

struct XlsxBook::Impl {
  std::string operation, file;
  lxw_workbook* book = nullptr;
  // The library opens its output by name when it writes the file: it is
  // given /proc/self/fd/<reserved>, and `reserved` is made the output's
  // descriptor just before.
  int reserved = -1;
  std::string tmpdir;
  std::vector<lxw_worksheet*> sheets;
  // Indexed by Look, so the six places must grow with that enum. A null entry writes the cell
  // without a format.
  lxw_format* looks[6] = {};
  BookInfo info;          // given to the library when the book is written
  rlimit files_limit{};  // the limit on open files as found, put back at the end
  bool raised = false;

  // `book` is null once write_to() has closed it; otherwise it is freed here, before the
  // descriptor and the limit are given back.
  ~Impl() {
    if (book) {
      QuietStderr quiet;
      lxw_workbook_free(book);
    }
    if (reserved >= 0) ::close(reserved);
    if (raised) ::setrlimit(RLIMIT_NOFILE, &files_limit);
  }
};

Result<std::unique_ptr<XlsxBook>> XlsxBook::create(const BookInfo& info, std::string operation, std::string file) {
  std::unique_ptr<XlsxBook> b(new XlsxBook);
  b->impl_ = std::make_unique<Impl>();
  Impl& m = *b->impl_;
  m.operation = std::move(operation);
  m.file = std::move(file);
  // Reserves a descriptor number before the real output is known. If it is 7, the library is told
  // to write /proc/self/fd/7, and write_to() later puts the caller's file on 7.
  m.reserved = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (m.reserved < 0) return make_os_error(ErrorKind::Create, m.operation, m.file, "open", errno);
  ::getrlimit(RLIMIT_NOFILE, &m.files_limit);
  // An unset or empty TMPDIR leaves the string empty, which owned() turns into null: the library
  // then chooses the folder itself.
  if (const char* t = std::getenv("TMPDIR"); t && *t) m.tmpdir = t;
  lxw_workbook_options options{};
  // In this mode the library keeps only the current row in memory, which is why rows must come in
  // order.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = owned(m.tmpdir);
  options.use_zip64 = LXW_TRUE;
  const std::string output = "/proc/self/fd/" + std::to_string(m.reserved);
  {
    QuietStderr quiet;
    m.book = workbook_new_opt(output.c_str(), &options);
  }
  if (!m.book) return make_os_error(ErrorKind::Memory, m.operation, m.file, "workbook_new", ENOMEM);

  lxw_format* bold = workbook_add_format(m.book);
  format_set_bold(bold);
  lxw_format* money = workbook_add_format(m.book);
  format_set_num_format(money, "#,##0.00");
  lxw_format* count = workbook_add_format(m.book);
  format_set_num_format(count, "#,##0");
  lxw_format* money_total = workbook_add_format(m.book);
  format_set_num_format(money_total, "#,##0.00");
  format_set_bold(money_total);
  lxw_format* title_total = workbook_add_format(m.book);
  format_set_bold(title_total);
  m.looks[static_cast<int>(Look::Plain)] = nullptr;
  m.looks[static_cast<int>(Look::Title)] = bold;
  m.looks[static_cast<int>(Look::Money)] = money;
  m.looks[static_cast<int>(Look::Count)] = count;
  m.looks[static_cast<int>(Look::MoneyTotal)] = money_total;
  m.looks[static_cast<int>(Look::TitleTotal)] = title_total;

  // The standard properties wait here until write_to(), so that set_created() can still change the
  // date; the custom ones go to the library at once.
  m.info = info;
  for (const auto& [name, value] : info.custom) {
    if (workbook_set_custom_property_string(m.book, name.c_str(), value.c_str()) != LXW_NO_ERROR)
      return make_error(ErrorKind::Argument, m.operation, m.file, "custom property " + name, Allowed::QuitOnly);
  }
  return b;
}

XlsxBook::~XlsxBook() = default;

Status XlsxBook::failed(int code, const char* what) const {
  return make_error(ErrorKind::Write, impl_->operation, impl_->file,
                    std::string(what) + ": " + lxw_strerror(static_cast<lxw_error>(code)), Allowed::QuitOnly);
}

Result<int> XlsxBook::add_sheet(const std::string& name) {
  Impl& m = *impl_;
  if (!valid_sheet_name(name))
    return make_error(ErrorKind::Argument, m.operation, m.file, "sheet name " + name, Allowed::QuitOnly);
  // Each sheet keeps a temporary file open until the book is written.
  const rlim_t wanted = m.sheets.size() + 64;
  // The limit found at the start is a cheap first test. With a soft limit of 1024, the sheet added
  // after 960 others wants 960 + 64 = 1024 and raises the limit to 2048, or to the hard limit if
  // that is lower; the next one finds 2048 and leaves it. When raising fails, the sheet is tried
  // all the same.
  if (wanted >= m.files_limit.rlim_cur) {
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    if (now.rlim_cur < now.rlim_max && wanted >= now.rlim_cur) {
      now.rlim_cur = std::min<rlim_t>(now.rlim_max, std::max<rlim_t>(wanted * 2, now.rlim_cur * 2));
      if (::setrlimit(RLIMIT_NOFILE, &now) == 0) m.raised = true;
    }
  }
  // Cleared so that a value left by an earlier call is not given as the cause; EIO stands in when
  // the library sets none.
  errno = 0;
  lxw_worksheet* ws = nullptr;
  {
    QuietStderr quiet;
    ws = workbook_add_worksheet(m.book, name.c_str());
  }
  if (!ws) {
    const int err = errno;
    return make_os_error(ErrorKind::Write, m.operation, m.file, "tmpfile", err ? err : EIO);
  }
  m.sheets.push_back(ws);
  return static_cast<int>(m.sheets.size() - 1);
}

// `sheet` must be a number that add_sheet() returned: the methods taking one index with it
// unchecked.
Status XlsxBook::text(int sheet, uint32_t row, uint16_t col, const std::string& utf8, Look look) {
  Impl& m = *impl_;
  const lxw_error e = worksheet_write_string(m.sheets[static_cast<size_t>(sheet)], row, col, utf8.c_str(),
                                             m.looks[static_cast<int>(look)]);
  return e == LXW_NO_ERROR ? Status{} : failed(e, "worksheet_write_string");
}

Status XlsxBook::number(int sheet, uint32_t row, uint16_t col, double value, Look look) {
  Impl& m = *impl_;
  const lxw_error e =
      worksheet_write_number(m.sheets[static_cast<size_t>(sheet)], row, col, value, m.looks[static_cast<int>(look)]);
  return e == LXW_NO_ERROR ? Status{} : failed(e, "worksheet_write_number");
}

Status XlsxBook::formula(int sheet, uint32_t row, uint16_t col, const std::string& formula, double value, Look look) {
  Impl& m = *impl_;
  const lxw_error e = worksheet_write_formula_num(m.sheets[static_cast<size_t>(sheet)], row, col, formula.c_str(),
                                                  m.looks[static_cast<int>(look)], value);
  return e == LXW_NO_ERROR ? Status{} : failed(e, "worksheet_write_formula_num");
}

void XlsxBook::column_width(int sheet, uint16_t col, double characters) {
  (void)worksheet_set_column(impl_->sheets[static_cast<size_t>(sheet)], col, col, characters, nullptr);
}

void XlsxBook::freeze_rows(int sheet, uint32_t rows) {
  worksheet_freeze_panes(impl_->sheets[static_cast<size_t>(sheet)], rows, 0);
}

void XlsxBook::autofilter(int sheet, uint32_t last_row, uint16_t last_col) {
  (void)worksheet_autofilter(impl_->sheets[static_cast<size_t>(sheet)], 0, 0, last_row, last_col);
}

void XlsxBook::print_landscape_a4_fit_width(int sheet, uint32_t title_rows) {
  lxw_worksheet* ws = impl_->sheets[static_cast<size_t>(sheet)];
  constexpr uint8_t kA4 = 9;
  worksheet_set_landscape(ws);
  worksheet_set_paper(ws, kA4);
  // One page wide and, by the 0, as many pages tall as the rows need.
  worksheet_fit_to_pages(ws, 1, 0);
  // Rows count from 0, so 2 title rows repeat rows 0 to 1. The test keeps 0 - 1 from wrapping to
  // the largest unsigned number.
  if (title_rows > 0) (void)worksheet_repeat_rows(ws, 0, title_rows - 1);
}

void XlsxBook::set_created(const std::tm& created) {
  impl_->info.created = created;
}

Status XlsxBook::write_to(int fd) {
  Impl& m = *impl_;
  if (!m.book) return make_error(ErrorKind::Internal, m.operation, m.file, "written already", Allowed::QuitOnly);
  lxw_doc_properties props{};
  props.title = owned(m.info.title);
  props.subject = owned(m.info.subject);
  props.author = owned(m.info.author);
  props.company = owned(m.info.company);
  props.keywords = owned(m.info.keywords);
  props.comments = owned(m.info.comments);
  std::tm created = m.info.created;
  // With -1, mktime works out by itself whether daylight saving time held at that local time.
  created.tm_isdst = -1;
  props.created = std::mktime(&created);
  if (workbook_set_properties(m.book, &props) != LXW_NO_ERROR)
    return make_os_error(ErrorKind::Memory, m.operation, m.file, "workbook_set_properties", ENOMEM);
  // From here the name given to the library in create() leads to the caller's file, so this must
  // come before workbook_close() opens that name. The caller still owns `fd`; ~Impl closes the
  // duplicate.
  if (::dup3(fd, m.reserved, O_CLOEXEC) < 0) return make_os_error(ErrorKind::Write, m.operation, m.file, "dup3", errno);
  errno = 0;
  lxw_error e;
  {
    QuietStderr quiet;
    e = workbook_close(m.book);  // frees the book
  }
  const int err = errno;
  // The book is freed on failure too, so the pointer is cleared before any return; ~Impl would
  // free it again, and a second write_to() would use it.
  m.book = nullptr;
  if (e == LXW_NO_ERROR) return {};
  switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return make_os_error(ErrorKind::Memory, m.operation, m.file, "workbook_close", ENOMEM);
    default: {
      Error error = make_os_error(ErrorKind::Write, m.operation, m.file, "workbook_close", err ? err : EIO);
      error.detail += std::string(" (") + lxw_strerror(e) + ")";
      return error;
    }
  }
}

bool valid_sheet_name(std::string_view name) {
  if (name.empty() || utf8_chars(name) > kMaxNameChars) return false;
  if (name.front() == '\'' || name.back() == '\'') return false;
  return name.find_first_of("[]:*?/\\") == std::string_view::npos;
}

// Copies whole characters up to `most`, then strips apostrophes, so the result can be shorter than
// the cut: 'A/B' with its quotes becomes A_B.
std::string sheet_name_from(std::string_view name, size_t most) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < name.size() && chars < most;) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // The lead byte tells the length: 0xC3 >> 5 is 6, so two bytes. A byte that leads nothing is
    // taken alone, and a sequence broken off by the end is cut to what is left.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > name.size()) len = name.size() - i;
    std::string_view ch = name.substr(i, len);
    // strchr also finds the zero that ends its list, hence the extra test for a zero byte.
    out += (len == 1 && std::strchr("[]:*?/\\", c) && c != 0) ? std::string_view("_") : ch;
    i += len;
    ++chars;
  }
  while (!out.empty() && out.front() == '\'') out.erase(0, 1);
  while (!out.empty() && out.back() == '\'') out.pop_back();
  return out.empty() ? "_" : out;
}

size_t utf8_chars(std::string_view text) {
  size_t n = 0;
  // Continuation bytes have 10 as their top bits and are not counted: C3 A9 is one character.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

namespace {

std::string column_letters(uint16_t col) {
  std::string s;
  // Letters have no zero digit, so 1 is taken off at each step. Column 27 starts with c = 28 and
  // gives B, then c = 1 gives A: AB. Column 25 gives Z alone.
  for (int c = col + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
  return s;
}

// An apostrophe inside the quoted name is doubled: D'Or gives 'D''Or'! as its prefix.
std::string sheet_prefix(std::string_view name) {
  if (name.empty()) return {};
  std::string out = "'";
  for (const char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'!";
}

}  // namespace

std::string range_ref(std::string_view name, uint16_t col, uint32_t first_row, uint32_t last_row) {
  const std::string c = column_letters(col);
  return sheet_prefix(name) + c + std::to_string(first_row + 1) + ":" + c + std::to_string(last_row + 1);
}

std::string cell_ref(std::string_view name, uint16_t col, uint32_t row) {
  return sheet_prefix(name) + column_letters(col) + std::to_string(row + 1);
}

}  // namespace lb::sheet
