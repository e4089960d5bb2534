// The listing's PDF checked by readers no one here wrote, for golden print
// files (one page; a page break at every place the listing breaks; a second
// listing that begins with FF; overprinted columns), every code page 437
// character, and a listing of over 999 pages made by the program: pdfinfo's
// page count and paper, every font embedded, qpdf --check, each page's text
// from pdftotext -layout, every word at its own row and column and inside
// the margins (pdftotext -bbox), and a rendered page's ink inside them too;
// mupdf's page count, text and first and last pages drawn, ghostscript's
// text; LibreOffice Draw's import of a first page; and pages rendered as the
// PDFs of the earlier writer (cairo's) were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/pdf/print_sheets.h"
#include "runtime/pdf/sheet_pdf.h"
#include "runtime/text/cp437.h"
#include "tests/interop/fixtures/pdf_readers.h"
#include "tests/scenario/report_fixture.h"
#include "tests/support/program_harness.h"
#include "tests/support/scratch_dir.h"

namespace lb::interop {
namespace {

using Page = std::vector<std::string>;

// The print file's pages as a printer shows them; paper fed out before the
// first character (a second listing's FF) is no page of this listing.
std::vector<Page> printed_pages(const std::string& print) {
  auto pages = testing::print_pages(print);
  if (print.rfind("\f", 0) == 0) pages.erase(pages.begin());
  return pages;
}

// Blanks around dropped, runs of blanks made one: how pdftotext -layout
// gives a row back, whose spacing follows its own estimate of the columns.
std::string words_of(const std::string& utf8) {
  std::string out;
  bool blank = false;
  for (const char c : utf8) {
    if (c == ' ') {
      blank = !out.empty();
    } else {
      if (blank) out += ' ';
      out += c;
      blank = false;
    }
  }
  return out;
}

std::vector<std::string> text_rows(const std::vector<std::string>& rows, bool cp437) {
  std::vector<std::string> out;
  for (const std::string& r : rows) {
    const std::string w = words_of(cp437 ? text::cp437_to_utf8(r) : r);
    if (!w.empty()) out.push_back(w);
  }
  return out;
}

std::string write_pdf(const testing::ScratchDir& dir, const std::string& print) {
  dir.write("print.DOC", print);
  const std::string out = dir.file("out.pdf");
  const int in = ::open(dir.file("print.DOC").c_str(), O_RDONLY);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pdf::DocumentInfo info{"Listagem de orçamentos, proposta A123/45", "lumbrave test", {}};
  info.created.tm_year = 126;
  info.created.tm_mday = 20;
  info.created.tm_mon = 11;
  const Status s = pdf::write_sheet_pdf(in, fd, info, {}, "PDF", "out.pdf");
  ::close(in);
  ::close(fd);
  EXPECT_TRUE(s.ok()) << s.error().message();
  return out;
}

std::vector<std::string> all_rows(const std::vector<Page>& pages) {
  std::vector<std::string> out;
  for (const Page& p : pages)
    for (const std::string& r : text_rows(p, true)) out.push_back(r);
  return out;
}

// mupdf (page count, each page's text, the first and the last page drawn)
// and ghostscript (the document's text, when `all_text`: it takes a while on
// a long one).
void expect_other_readers(const std::string& pdf, const std::vector<Page>& pages, const testing::ScratchDir& dir,
                          bool all_text) {
  if (const std::string why = other_pdf_readers_missing(); !why.empty()) {
    std::printf("skipped: %s\n", why.c_str());
    return;
  }
  const auto info = run_command({"mutool", "info", pdf}, true);
  EXPECT_EQ(info.status, 0) << info.out;
  EXPECT_NE(info.out.find("Pages: " + std::to_string(pages.size()) + "\n"), std::string::npos) << info.out;
  const std::string last = std::to_string(pages.size());
  const auto drawn = run_command({"mutool", "draw", "-q", "-r", "36", "-o", dir.file("mu%d.png"), pdf, "1," + last});
  EXPECT_EQ(drawn.status, 0) << drawn.out;
  EXPECT_GT(testing::read_file(dir.file("mu1.png")).size(), 100u);
  EXPECT_GT(testing::read_file(dir.file("mu" + last + ".png")).size(), 100u);
  if (!all_text) return;
  // mupdf ends each page's text with a form feed.
  const std::string text = run_command({"sh", "-c", "mutool draw -q -F txt -o - \"$0\" 2>/dev/null", pdf}).out;
  std::vector<std::string> mu_pages;
  size_t start = 0;
  for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
    mu_pages.push_back(text.substr(start, ff - start));
  ASSERT_EQ(mu_pages.size(), pages.size());
  for (size_t p = 0; p < pages.size(); ++p)
    EXPECT_EQ(text_rows(lines_of(mu_pages[p]), false), text_rows(pages[p], true)) << "mupdf, page " << p + 1;
  const auto gs = run_command({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-", pdf});
  EXPECT_EQ(gs.status, 0);
  std::string gs_text = gs.out;  // its rows end with CR LF
  gs_text.erase(std::remove(gs_text.begin(), gs_text.end(), '\r'), gs_text.end());
  EXPECT_EQ(text_rows(lines_of(gs_text), false), all_rows(pages)) << "ghostscript";
}

// Every check of the readers on `pdf`, made from `print`.
void expect_pdf_of(const std::string& pdf, const std::string& print, const testing::ScratchDir& dir) {
  const std::vector<Page> pages = printed_pages(print);
  EXPECT_EQ(pdfinfo_field(pdf, "Pages"), std::to_string(pages.size()));
  EXPECT_NE(pdfinfo_field(pdf, "Page size").find("(A4)"), std::string::npos) << pdfinfo_field(pdf, "Page size");
  EXPECT_NE(pdfinfo_field(pdf, "Title").find("Listagem de orçamentos, proposta "), std::string::npos);

  // pdffonts: a header, a rule, then one font a line, "yes" under "emb".
  const auto fonts = lines_of(run_command({"pdffonts", pdf}).out);
  ASSERT_GE(fonts.size(), 3u);
  const size_t emb = fonts[0].find("emb");
  for (size_t i = 2; i < fonts.size(); ++i) EXPECT_EQ(fonts[i].substr(emb, 3), "yes") << fonts[i];

  const auto checked = run_command({"qpdf", "--check", pdf}, true);
  EXPECT_EQ(checked.status, 0) << checked.out;

  const auto layout = pdf_layout_pages(pdf);
  ASSERT_EQ(layout.size(), pages.size());
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    EXPECT_EQ(text_rows(lines_of(layout[p]), false), text_rows(pages[p], true));
  }

  // Every word at its row and column: the grid the font was sized for.
  size_t widest = 0;
  for (const Page& p : pages)
    for (const std::string& r : p) widest = std::max(widest, r.find_last_not_of(' ') + 1);
  const auto grid_of = pdf::page_grid(widest);
  ASSERT_TRUE(grid_of.ok());
  const double advance = grid_of->advance, pitch = grid_of->pitch, left = grid_of->left, top = grid_of->top;
  const auto words = pdf_words(pdf);
  ASSERT_EQ(words.size(), pages.size());
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    Page grid;
    for (const PdfWord& w : words[p].words) {
      ASSERT_GE(w.x_min, pdf::kMargin - 0.5) << w.text;
      ASSERT_LE(w.x_max, words[p].width - pdf::kMargin + 0.5) << w.text;
      ASSERT_GE(w.y_min, pdf::kMargin - 0.5) << w.text;
      ASSERT_LE(w.y_max, words[p].height - pdf::kMargin + 0.5) << w.text;
      const auto row = static_cast<size_t>(std::lround((w.y_min - top) / pitch));
      const auto col = static_cast<size_t>(std::lround((w.x_min - left) / advance));
      const std::string bytes = text::utf8_to_cp437(w.text);
      if (grid.size() <= row) grid.resize(row + 1);
      if (grid[row].size() < col + bytes.size()) grid[row].resize(col + bytes.size(), ' ');
      grid[row].replace(col, bytes.size(), bytes);
    }
    Page want = pages[p];
    for (std::string& r : want) r.erase(r.find_last_not_of(' ') + 1);
    while (!want.empty() && want.back().empty()) want.pop_back();
    EXPECT_EQ(grid, want);
  }

  expect_other_readers(pdf, pages, dir, pages.size() <= 20);

  // The ink of the first and the last page, rendered, inside the margins.
  for (const size_t p : {size_t{1}, pages.size()}) {
    const InkBox ink = rendered_ink(pdf, static_cast<int>(p), dir.file("page"));
    ASSERT_TRUE(ink.any()) << "page " << p << " shows nothing";
    EXPECT_GE(ink.left, std::floor(pdf::kMargin) - 1);
    EXPECT_GE(ink.top, std::floor(pdf::kMargin) - 1);
    EXPECT_LE(ink.right, ink.width - std::floor(pdf::kMargin) + 1);
    EXPECT_LE(ink.bottom, ink.height - std::floor(pdf::kMargin) + 1);
  }
}

// Every code page 437 character that prints, 32 to a row.
std::string every_character() {
  std::string print = "\r\n";
  for (int row = 0; row < 8; ++row) {
    print += "\r\n  ";
    for (int b = row * 32; b < row * 32 + 32; ++b) {
      if (b == '\r' || b == '\n' || b == '\f' || pdf::SheetLayout::blank(static_cast<unsigned char>(b))) continue;
      print += static_cast<char>(b);
      print += ' ';
    }
  }
  return print;
}

class ListingPdfReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = pdf_readers_missing(); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_F(ListingPdfReaders, GoldenListingsPageForPage) {
  const std::string golden = std::string(LUMBRAVE_SOURCE_DIR) + "/tests/golden/relat1";
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(golden)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 10u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    testing::ScratchDir dir;
    const std::string print = testing::read_file(golden + "/" + name);
    expect_pdf_of(write_pdf(dir, print), print, dir);
  }
}

TEST_F(ListingPdfReaders, EveryCodePage437CharacterComesOutAsItself) {
  const std::string print = every_character();
  testing::ScratchDir dir;
  expect_pdf_of(write_pdf(dir, print), print, dir);
  const std::string text = run_command({"pdftotext", "-layout", dir.file("out.pdf"), "-"}).out;
  for (const char* sample : {"Ç", "é", "░", "▓", "─", "│", "┌", "╔", "═", "²", "±", "☺"})
    EXPECT_NE(text.find(sample), std::string::npos) << sample;
}

// The first page as the earlier writer (cairo) drew it, from the same print
// file: rendered at 100 dpi, the same pixels but for a few of the anti-aliasing.
TEST_F(ListingPdfReaders, PagesLookAsTheEarlierWritersDid) {
  const std::string all = every_character();
  const std::string source = LUMBRAVE_SOURCE_DIR;
  const std::pair<std::string, std::string> cases[] = {
      {testing::read_file(source + "/tests/golden/relat1/two_budgets.DOC"), "two_budgets.pdf"},
      {all, "all_characters.pdf"}};
  for (const auto& [print, earlier] : cases) {
    SCOPED_TRACE(earlier);
    testing::ScratchDir dir;
    const GreyPage now = rendered_grey(write_pdf(dir, print), 1, 100, dir.file("now"));
    const GreyPage then =
        rendered_grey(source + "/tests/interop/fixtures/earlier_pages/" + earlier, 1, 100, dir.file("then"));
    ASSERT_EQ(now.width, then.width);
    ASSERT_EQ(now.height, then.height);
    ASSERT_EQ(now.pixels.size(), then.pixels.size());
    size_t ink = 0, differ = 0;
    for (size_t i = 0; i < now.pixels.size(); ++i) {
      ink += then.pixels[i] < 160;
      differ += std::abs(now.pixels[i] - then.pixels[i]) > 64;
    }
    EXPECT_GT(ink, 5000u);
    EXPECT_LE(differ * 100, ink) << differ << " of " << ink << " pixels differ";
  }
}

// LibreOffice Draw imports the first page (one run: LibreOffice starts
// slowly): its picture of the page has the ink where poppler's has it.
TEST_F(ListingPdfReaders, LibreOfficeDrawImportsTheFirstPage) {
  if (run_command({"sh", "-c", "command -v soffice && command -v mutool"}).status != 0)
    GTEST_SKIP() << "soffice or mutool is not installed (Debian packages libreoffice-draw-nogui, mupdf-tools)";
  testing::ScratchDir dir;
  const std::string pdf =
      write_pdf(dir, testing::read_file(std::string(LUMBRAVE_SOURCE_DIR) + "/tests/golden/relat1/two_budgets.DOC"));
  // A profile of its own, so that it neither touches the user's nor waits for another run's.
  const auto converted = run_command({"timeout", "120", "soffice", "--headless", "-env:UserInstallation=file://" +
                                      dir.file("profile"), "--convert-to", "png", "--outdir", dir.path(), pdf},
                                     true);
  ASSERT_EQ(converted.status, 0) << converted.out;
  ASSERT_TRUE(dir.exists("out.png")) << converted.out;
  // mupdf opens a PNG as a one-page document.
  ASSERT_EQ(run_command({"mutool", "draw", "-q", "-F", "pgm", "-o", dir.file("office.pgm"), dir.file("out.png")}).status,
            0);
  const InkFractions office = ink_fractions(read_pgm(dir.file("office.pgm")));
  const InkFractions poppler = ink_fractions(rendered_grey(pdf, 1, 72, dir.file("poppler")));
  ASSERT_GE(office.left, 0) << "LibreOffice shows nothing on the page";
  EXPECT_NEAR(office.left, poppler.left, 0.01);
  EXPECT_NEAR(office.right, poppler.right, 0.01);
  EXPECT_NEAR(office.top, poppler.top, 0.01);
  EXPECT_NEAR(office.bottom, poppler.bottom, 0.01);
}

// Over 999 pages through the whole program: the PDF it hands over is the
// document file's pages.
TEST_F(ListingPdfReaders, AListingOfOverNineHundredNinetyNinePages) {
  testing::ProgramHarness h;
  testing::write_proposal(h.dir().file("DA12345.DBF"), testing::budget_lines("A12345", "01", 54 * 1000 + 1));
  std::vector<std::string> handed;
  h.rt().open_document = [&](const std::string& name) {
    handed.push_back(name);
    return platform::OpenResult{platform::OpenOutcome::Opened, "test opener"};
  };
  testing::choose(h, 'R', "A12345");
  h.key('S');
  EXPECT_FALSE(h.run_main());
  ASSERT_EQ(handed, std::vector<std::string>{"LISTAGEM_A12345.PDF"});
  const std::string print = h.dir().read("relat1.DOC");
  ASSERT_EQ(printed_pages(print).size(), 1001u);
  expect_pdf_of(h.dir().file("LISTAGEM_A12345.PDF"), print, h.dir());
  EXPECT_EQ(pdfinfo_field(h.dir().file("LISTAGEM_A12345.PDF"), "Title"), "Listagem de orçamentos, proposta A123/45");
  EXPECT_EQ(pdfinfo_field(h.dir().file("LISTAGEM_A12345.PDF"), "Creator"), "lumbrave 1.03");
}

}  // namespace
}  // namespace lb::interop
