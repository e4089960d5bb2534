// The PDF writer on its own: the document information's texts and dates,
// every page in its order whatever the threads, the cross-reference table
// finding every object, and the ways a PDF ends early: a stop between two
// pages, a print file that cannot be read, a full disk at any write (the
// middle of the cross-reference table included).
#include "runtime/pdf/sheet_pdf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/platform/file_writes.h"
#include "runtime/platform/parallel_scan.h"
#include "tests/support/scratch_dir.h"

namespace lb::pdf {
namespace {

TEST(DocumentInfo, TextsAreUtf16AndDatesCarryTheirZone) {
  struct Text {
    std::string utf8, hex;
  };
  const Text texts[] = {
      {"Ab", "<FEFF00410062>"},
      {"orçamentos", "<FEFF006F007200E70061006D0065006E0074006F0073>"},
      {"\xE2\x94\x80", "<FEFF2500>"},               // a box character
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},        // past the BMP: a surrogate pair
      {"a\xC3", "<FEFF0061FFFD>"},                   // cut short
      {"\xC0\xAF", "<FEFFFFFDFFFD>"},                // overlong
      {"", "<FEFF>"},
  };
  for (const Text& t : texts) EXPECT_EQ(pdf_text(t.utf8), t.hex) << t.utf8;

  struct Date {
    long offset;
    const char* want;
  };
  const Date dates[] = {{0, "D:20261220143005+00'00'"},
                        {-3 * 3600, "D:20261220143005-03'00'"},
                        {5 * 3600 + 1800, "D:20261220143005+05'30'"}};
  for (const Date& d : dates) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 20;
    t.tm_hour = 14;
    t.tm_min = 30;
    t.tm_sec = 5;
    t.tm_gmtoff = d.offset;
    EXPECT_EQ(pdf_date(t), d.want);
  }
}

// `pages` pages, page n saying "page n" (a row past the sheet's last starts
// every seventh one, FF the others).
std::string numbered_pages(int pages) {
  std::string out;
  for (int p = 1; p <= pages; ++p) {
    if (p > 1 && p % 7 == 0) {
      for (int r = 1; r < 66; ++r) out += "\r\n";
      out += "\r\n";
    } else if (p > 1) {
      out += "\f\r";
    }
    out += "page " + std::to_string(p);
  }
  return out;
}

struct Written {
  Status status;
  std::string pdf;
  long progress_calls = 0;
};

// The PDF of `print`; progress stops it before page `stop_at` when given.
Written write(const testing::ScratchDir& dir, const std::string& print, long stop_at = 0) {
  dir.write("print.DOC", print);
  const int in = ::open(dir.file("print.DOC").c_str(), O_RDONLY);
  const int fd = ::open(dir.file("out.pdf").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  DocumentInfo info{"Listagem de orçamentos", "lumbrave test", {}};
  info.created.tm_year = 126;
  Written w;
  w.status = write_sheet_pdf(
      in, fd, info,
      [&](long page, long) {
        ++w.progress_calls;
        return stop_at == 0 || page < stop_at;
      },
      "PDF", "out.pdf");
  ::close(in);
  ::close(fd);
  w.pdf = dir.read("out.pdf");
  return w;
}

std::string inflate(std::string_view zlib) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::string out(1 << 20, '\0');
  size_t n = 0;
  const auto r = libdeflate_zlib_decompress(d, zlib.data(), zlib.size(), out.data(), out.size(), &n);
  libdeflate_free_decompressor(d);
  out.resize(r == LIBDEFLATE_SUCCESS ? n : 0);
  return out;
}

// Every object the cross-reference table names begins where it says, and
// the texts of the page contents in page-tree order.
std::vector<std::string> read_back(const std::string& pdf) {
  const size_t startxref = pdf.rfind("startxref\n");
  EXPECT_NE(startxref, std::string::npos);
  const size_t xref = std::stoul(pdf.substr(startxref + 10));
  EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  size_t at = pdf.find('\n', xref + 5);
  const size_t count = std::stoul(pdf.substr(xref + 7));
  at += 1 + 20;  // object 0, the free head
  for (size_t n = 1; n < count; ++n, at += 20) {
    const size_t offset = std::stoul(pdf.substr(at, 10));
    const std::string head = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << n;
  }
  EXPECT_EQ(pdf.compare(at, 8, "trailer\n"), 0);

  std::vector<std::string> texts;
  const size_t kids = pdf.find("/Kids [");
  size_t k = kids + 7;
  while (pdf[k] != ']') {
    const size_t page = std::stoul(pdf.substr(k));
    const std::string head = std::to_string(page + 1) + " 0 obj\n";
    const size_t content = pdf.find(head, pdf.find(std::to_string(page) + " 0 obj\n"));
    const size_t length = std::stoul(pdf.substr(pdf.find("/Length ", content) + 8));
    const size_t data = pdf.find("stream\n", content) + 7;
    const std::string stream = inflate(std::string_view(pdf).substr(data, length));
    std::string text;
    for (size_t open = 0; (open = stream.find('(', open)) != std::string::npos;) {
      const size_t close = stream.find(')', open);
      text += stream.substr(open + 1, close - open - 1);
      open = close;
    }
    texts.push_back(text);
    k = pdf.find(" 0 R", k) + 4;
    while (pdf[k] == ' ' || pdf[k] == '\n') ++k;
  }
  return texts;
}

TEST(SheetPdf, EveryPageInItsOrderWhateverTheThreads) {
  testing::ScratchDir dir;
  const int pages = 1000;  // several batches of pages, the last one short
  const Written threaded = write(dir, numbered_pages(pages));
  ASSERT_TRUE(threaded.status.ok()) << threaded.status.error().message();
  const std::vector<std::string> texts = read_back(threaded.pdf);
  ASSERT_EQ(texts.size(), static_cast<size_t>(pages));
  for (int p = 1; p <= pages; ++p) EXPECT_EQ(texts[p - 1], "page " + std::to_string(p));
  EXPECT_EQ(threaded.progress_calls, pages);

  platform::inject_thread_fault(platform::ThreadFault::Refused);
  const Written alone = write(dir, numbered_pages(pages));
  platform::clear_thread_faults();
  ASSERT_TRUE(alone.status.ok());
  EXPECT_TRUE(alone.pdf == threaded.pdf) << "without threads the same bytes come out";
}

TEST(SheetPdf, AStopBetweenTwoPagesEndsTheDocument) {
  testing::ScratchDir dir;
  const Written w = write(dir, numbered_pages(600), 300);
  ASSERT_FALSE(w.status.ok());
  EXPECT_EQ(w.status.error().detail, kStoppedDetail);
  EXPECT_EQ(w.progress_calls, 300) << "no page after the stop";
}

TEST(SheetPdf, APrintFileThatCannotBeReadIsAReadError) {
  testing::ScratchDir dir;
  const int in = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  const int fd = ::open(dir.file("out.pdf").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const Status s = write_sheet_pdf(in, fd, {}, {}, "PDF", "out.pdf");
  ::close(in);
  ::close(fd);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::Read);
  EXPECT_EQ(s.error().os_error, EISDIR);
}

// The disk fills at each write in turn: a Write error with ENOSPC every
// time, and among them a write that begins inside the cross-reference
// table, which is here over two of the writer's blocks long.
TEST(SheetPdf, AFullDiskAtAnyWriteIsAWriteError) {
  testing::ScratchDir dir;
  std::string many;
  for (int i = 0; i < 60000; ++i) many += i ? "\f\rx" : "x";
  const Written whole = write(dir, many);
  ASSERT_TRUE(whole.status.ok());
  const size_t xref = std::stoul(whole.pdf.substr(whole.pdf.rfind("startxref\n") + 10));
  ASSERT_GT(whole.pdf.size() - xref, size_t{2} << 20);
  bool inside_xref = false;
  for (int skip = 0;; ++skip) {
    platform::inject_file_fault(platform::FileFault::Write, ENOSPC, 1, skip);
    const Written cut = write(dir, many);
    platform::clear_file_faults();
    if (cut.status.ok()) {
      EXPECT_EQ(cut.pdf, whole.pdf);
      EXPECT_GT(skip, 3);
      break;
    }
    EXPECT_EQ(cut.status.error().kind, ErrorKind::Write) << skip;
    EXPECT_EQ(cut.status.error().os_error, ENOSPC) << skip;
    inside_xref = inside_xref || (cut.pdf.size() > xref && cut.pdf.size() < whole.pdf.size());
    ASSERT_LT(skip, 100);
  }
  EXPECT_TRUE(inside_xref);
}

}  // namespace
}  // namespace lb::pdf
