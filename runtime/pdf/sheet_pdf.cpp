#include "runtime/pdf/sheet_pdf.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "runtime/pdf/embedded_font.h"
#include "runtime/pdf/page_content.h"
#include "runtime/pdf/pdf_objects.h"
#include "runtime/pdf/print_sheets.h"
#include "runtime/platform/parallel_scan.h"

namespace lb::pdf {
namespace {

constexpr size_t kReadPiece = size_t{1} << 20;

// Object numbers: the document's own, the font's, then each page and its
// content stream.
constexpr uint32_t kCatalog = 1, kPages = 2, kInfo = 3, kFont = 4;
constexpr uint32_t kFirstPage = kFont + EmbeddedFont::kObjects;
uint32_t page_object(long page) { return kFirstPage + 2 * static_cast<uint32_t>(page); }  // page from 0

// Pages laid out by one part of a batch, and batches in flight at once: the
// bound on what waits in memory to be written.
constexpr long kPagesPerPart = 16;
constexpr size_t kBatchesAhead = 3;

// An error of the PDF that the caller goes on from (with the document file).
Error pdf_error(ErrorKind kind, const std::string& operation, const std::string& file, const char* what) {
  Error e = make_os_error(kind, operation, file, what, 0);
  e.allow(Allowed::Default);
  return e;
}

// Feeds the whole print file to `layout`, piece by piece, and counts its
// bytes; false (with errno in `err`) when it cannot be read.
bool read_print_file(int fd, SheetLayout& layout, uint64_t& size, int& err) {
  std::string piece(kReadPiece, '\0');
  size = 0;
  while (true) {
    const ssize_t n = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    if (n == 0) break;
    layout.feed(std::string_view(piece.data(), static_cast<size_t>(n)));
    size += static_cast<uint64_t>(n);
  }
  layout.finish();
  return true;
}

// Bytes [from, to) of the print file; false with errno in `err` (0 when the
// file has become shorter).
bool read_range(int fd, uint64_t from, uint64_t to, std::string& out, int& err) {
  out.resize(static_cast<size_t>(to - from));
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : 0;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

PageGrid grid_for(const EmbeddedFont& font, size_t widest) {
  PageGrid g;
  const double width = kA4Width - 2 * kMargin, height = kA4Height - 2 * kMargin;
  g.pitch = height / kSheetRows;
  const double cols = static_cast<double>(std::max<size_t>(widest, kMinColumns));
  g.size = std::min(width / (cols * font.advance()), g.pitch / (font.ascent() + font.descent()));
  g.advance = font.advance() * g.size;
  g.left = (kA4Width - cols * g.advance) / 2;
  g.top = kMargin;
  g.first_baseline = kMargin + font.ascent() * g.size;
  return g;
}

// Pages first .. first + count - 1, laid out and deflated by the parts of
// one job on the kept threads.
struct Batch {
  long first = 0, count = 0;
  std::vector<std::string> streams;  // deflated content of each page
  std::vector<int> read_error;       // per part: -1 read, else errno
  std::atomic<bool> no_memory{false};
  platform::PartPool::Job job;
};

// What every part needs: where the sheets are and how a page's text is set.
struct Pages {
  int fd;
  const std::vector<SheetStart>& starts;
  uint64_t size;  // of the print file
  const PageText& text;

  uint64_t end_of(long page) const {
    return static_cast<size_t>(page) + 1 < starts.size() ? starts[static_cast<size_t>(page) + 1].offset - 1 : size;
  }

  void lay_out(Batch& batch, unsigned parts, unsigned p) const {
    const platform::PartRange range = platform::part_range(static_cast<size_t>(batch.count), parts, p);
    if (range.first == range.last) return;
    const long first = batch.first + static_cast<long>(range.first), last = batch.first + static_cast<long>(range.last);
    const uint64_t base = starts[static_cast<size_t>(first)].offset;
    std::string bytes;
    int err = 0;
    if (!read_range(fd, base, end_of(last - 1), bytes, err)) {
      batch.read_error[p] = err == 0 ? -1 : err;
      return;
    }
    std::string content;
    std::string* stream = nullptr;
    bool deflated = true;
    SheetLayout layout([&](const Sheet& sheet) {
      content.clear();
      text.content(sheet, content);
      deflated = deflated && Deflater::deflate(content, *stream);
    });
    for (long page = first; page < last; ++page) {
      const SheetStart& at = starts[static_cast<size_t>(page)];
      stream = &batch.streams[static_cast<size_t>(page - batch.first)];
      layout.restart(at.col);
      layout.feed(std::string_view(bytes).substr(static_cast<size_t>(at.offset - base),
                                                 static_cast<size_t>(end_of(page) - at.offset)));
      layout.finish();
    }
    if (!deflated) batch.no_memory = true;
  }
};

}  // namespace

Result<PageGrid> page_grid(size_t widest) {
  std::string why;
  const auto font = shared_font(why);
  if (!font) return pdf_error(ErrorKind::Open, "PDF", "", why.c_str());
  return grid_for(*font, widest);
}

Status write_sheet_pdf(int print_fd, int pdf_fd, const DocumentInfo& info, const PageProgress& progress,
                       const std::string& operation, const std::string& file) {
  // First pass: how many pages, how wide, where each begins.
  std::vector<SheetStart> starts;
  SheetLayout measure(nullptr);
  measure.keep_starts(&starts);
  uint64_t size = 0;
  int err = 0;
  if (!read_print_file(print_fd, measure, size, err))
    return make_os_error(ErrorKind::Read, operation, file, "cannot read the print file", err);
  const long pages = static_cast<long>(starts.size());

  std::string why;
  const auto font = shared_font(why);
  if (!font) return pdf_error(ErrorKind::Open, operation, file, why.c_str());
  const PageGrid g = grid_for(*font, measure.widest());
  const PageText text({g.size, g.left, kA4Height - g.first_baseline, g.pitch});

  PdfObjects out(pdf_fd);
  out.header();
  if (!font->write(out, kFont)) throw std::bad_alloc();

  // Second pass: batches of pages laid out and deflated on the kept
  // threads, a few batches ahead, each page written in its order as soon as
  // its batch is done. The batches outlive the pool, which waits for every
  // job it started when it goes.
  const Pages work{print_fd, starts, size, text};
  const unsigned threads = platform::usable_cores(8);
  const long batch_pages = kPagesPerPart * threads;
  std::deque<std::unique_ptr<Batch>> ahead;
  platform::PartPool pool(threads);
  long next = 0;
  auto launch = [&] {
    auto batch = std::make_unique<Batch>();
    batch->first = next;
    batch->count = std::min(batch_pages, pages - next);
    batch->streams.resize(static_cast<size_t>(batch->count));
    const unsigned parts =
        static_cast<unsigned>(std::min<long>(threads, (batch->count + kPagesPerPart - 1) / kPagesPerPart));
    batch->read_error.assign(parts, 0);
    Batch* b = batch.get();
    batch->job = pool.start(parts, [&work, b, parts](unsigned p) { work.lay_out(*b, parts, p); });
    next += batch->count;
    ahead.push_back(std::move(batch));
  };

  bool stopped = false;
  int read_error = 0;
  while (!stopped && read_error == 0 && out.error() == 0 && (next < pages || !ahead.empty())) {
    while (next < pages && ahead.size() < kBatchesAhead) launch();
    const std::unique_ptr<Batch> batch = std::move(ahead.front());
    ahead.pop_front();
    pool.wait(batch->job);
    if (batch->no_memory) throw std::bad_alloc();
    for (const int e : batch->read_error)
      if (e != 0 && read_error == 0) read_error = e;
    for (long i = 0; i < batch->count && read_error == 0 && out.error() == 0; ++i) {
      const long page = batch->first + i;
      if (progress && !progress(page + 1, pages)) {
        stopped = true;
        break;
      }
      const uint32_t n = page_object(page);
      out.begin(n);
      out.raw("<< /Type /Page /Parent 2 0 R /Contents ");
      out.number(n + 1);
      out.raw(" 0 R >>\n");
      out.end();
      out.stream(n + 1, "/Filter /FlateDecode", batch->streams[static_cast<size_t>(i)]);
    }
  }
  if (stopped || read_error != 0 || out.error() != 0) {
    out.discard();
    if (read_error != 0)
      return make_os_error(ErrorKind::Read, operation, file, "cannot read the print file",
                           read_error < 0 ? 0 : read_error);
    if (stopped) return pdf_error(ErrorKind::Write, operation, file, kStoppedDetail);
    return make_os_error(ErrorKind::Write, operation, file, "cannot write the PDF", out.error());
  }

  // The page tree (one node: every page its kid, the paper and the font
  // given once for all), the catalogue, the information, the cross-reference.
  out.begin(kPages);
  out.raw("<< /Type /Pages /MediaBox [0 0 " + pdf_real(kA4Width) + " " + pdf_real(kA4Height) +
          "] /Resources << /Font << /F1 " + std::to_string(kFont) + " 0 R >> >> /Count ");
  out.number(static_cast<uint64_t>(pages));
  out.raw(" /Kids [");
  for (long page = 0; page < pages; ++page) {
    out.number(page_object(page));
    out.raw(page % 8 == 7 ? " 0 R\n" : " 0 R ");
  }
  out.raw("] >>\n");
  out.end();
  out.begin(kCatalog);
  out.raw("<< /Type /Catalog /Pages 2 0 R >>\n");
  out.end();
  out.begin(kInfo);
  out.raw(info_dictionary(info) + "\n");
  out.end();
  out.finish(kCatalog, kInfo);
  if (out.error() != 0) return make_os_error(ErrorKind::Write, operation, file, "cannot write the PDF", out.error());
  return {};
}

}  // namespace lb::pdf
