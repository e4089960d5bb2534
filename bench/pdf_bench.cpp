// The PDF of a listing, in process: print files of full listing pages (the
// golden page of 54 lines, repeated with FF CR between pages) laid out into
// sheets, and written into a PDF (laid out and deflated on up to eight
// threads, as the program does, and on one); the font lookup that starts
// every PDF, and the font program it embeds, the subset against the whole
// font. 10,000 lines are about 185 pages, a million about 18,500.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/pdf/embedded_font.h"
#include "runtime/pdf/page_content.h"
#include "runtime/pdf/print_sheets.h"
#include "runtime/pdf/sheet_pdf.h"
#include "runtime/platform/parallel_scan.h"

namespace {

std::string one_page() {
  const std::string path = std::string(LUMBRAVE_SOURCE_DIR) + "/tests/golden/relat1/last_line_on_row_61.DOC";
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

std::string listing_of(long pages) {
  static const std::string page = one_page();
  std::string out;
  out.reserve(page.size() * static_cast<size_t>(pages) + 2 * static_cast<size_t>(pages));
  for (long p = 0; p < pages; ++p) {
    if (p > 0) out += "\f\r";
    out += page;
  }
  return out;
}

// A print file on disk and a PDF beside it, in a temporary folder.
struct Files {
  std::string dir, print, pdf;
  explicit Files(const std::string& bytes) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumbrave-pdf-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    dir = tmpl;
    print = dir + "/relat1.DOC";
    pdf = dir + "/out.pdf";
    if (FILE* f = std::fopen(print.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~Files() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

void BM_SheetLayout(benchmark::State& state) {
  const std::string bytes = listing_of(state.range(0));
  for (auto _ : state) {
    lb::pdf::SheetLayout layout([](const lb::pdf::Sheet& s) { benchmark::DoNotOptimize(s.used); });
    layout.feed(bytes);
    layout.finish();
    benchmark::DoNotOptimize(layout.sheets());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_SheetLayout)->Arg(185)->Arg(18500)->Unit(benchmark::kMillisecond);

// The characters a listing puts on paper.
int64_t printed_characters(const std::string& bytes) {
  int64_t n = 0;
  for (const char c : bytes)
    if (c != '\r' && c != '\n' && c != '\f' && !lb::pdf::SheetLayout::blank(static_cast<unsigned char>(c))) ++n;
  return n;
}

// Arg 0: pages; arg 1: 1 for one thread (no thread can be had), 0 for the kept threads.
void BM_PdfOfListing(benchmark::State& state) {
  const std::string bytes = listing_of(state.range(0));
  Files files(bytes);
  if (state.range(1) == 1) lb::platform::inject_thread_fault(lb::platform::ThreadFault::Refused);
  int64_t pdf_bytes = 0;
  for (auto _ : state) {
    const int in = ::open(files.print.c_str(), O_RDONLY);
    const int out = ::open(files.pdf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const lb::Status s = lb::pdf::write_sheet_pdf(in, out, {"Listagem", "bench", {}}, {}, "PDF", "out.pdf");
    pdf_bytes = ::lseek(out, 0, SEEK_CUR);
    ::close(in);
    ::close(out);
    if (!s.ok()) state.SkipWithError(s.error().message().c_str());
  }
  lb::platform::clear_thread_faults();
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["glyphs_per_second"] =
      benchmark::Counter(static_cast<double>(printed_characters(bytes)), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["pdf_bytes"] = static_cast<double>(pdf_bytes);
}
BENCHMARK(BM_PdfOfListing)
    ->Args({1, 0})
    ->Args({185, 0})
    ->Args({1850, 0})
    ->Args({18500, 0})
    ->Args({185, 1})
    ->Args({18500, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One page's content stream made and deflated: the work each thread does a page.
void BM_PageContentAndDeflate(benchmark::State& state) {
  lb::pdf::Sheet sheet;
  lb::pdf::SheetLayout layout([&](const lb::pdf::Sheet& s) { sheet = s; });
  layout.feed(listing_of(1));
  layout.finish();
  const lb::pdf::PageText text({9.1, 34, 800, 11.7});
  std::string content, deflated;
  for (auto _ : state) {
    content.clear();
    text.content(sheet, content);
    lb::pdf::Deflater::deflate(content, deflated);
    benchmark::DoNotOptimize(deflated.data());
  }
  state.counters["deflated_bytes"] = static_cast<double>(deflated.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_PageContentAndDeflate)->Unit(benchmark::kMicrosecond);

// The font program embedded: the subset of the 256 characters' glyphs
// (arg 1) against the whole font file (arg 0), cut and deflated.
void BM_FontProgram(benchmark::State& state) {
  std::string why;
  const auto font = lb::pdf::EmbeddedFont::find(why);
  if (!font) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::string program, deflated;
  bool subset = false;
  for (auto _ : state) {
    if (state.range(0) == 1) {
      program = font->program(subset);
    } else {
      program = font->whole_program();
    }
    lb::pdf::Deflater::deflate(program, deflated);
  }
  state.counters["program_bytes"] = static_cast<double>(program.size());
  state.counters["deflated_bytes"] = static_cast<double>(deflated.size());
}
BENCHMARK(BM_FontProgram)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_FontLookup(benchmark::State& state) {
  for (auto _ : state) {
    auto grid = lb::pdf::page_grid(96);
    benchmark::DoNotOptimize(grid.ok());
  }
}
BENCHMARK(BM_FontLookup)->Unit(benchmark::kMillisecond);

}  // namespace
