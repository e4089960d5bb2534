// The listing's spreadsheet, in process: ListingSheets fed the lines of a
// listing shaped as the goals assume (budgets of 5,000 lines in categories
// of 200) and written into a file; and the floors beside it, on one core: a
// plain write of the file's bytes, and the zip of the same sheet XML (raw
// deflate at zlib's default level and its CRC, as the file's zip does).
// Counters: the file's bytes, the sheets' XML bytes, and the process's peak
// memory (the book's own when BM_ListingSheets at one size runs alone).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "reports/listing_xlsx.h"

namespace {

struct Folder {
  std::string dir;
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumbrave-xlsx-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// Writes a spreadsheet of `lines` lines into `path`; false on failure.
bool write_book(long lines, const std::string& path) {
  lb::reports::ListingSheets sheets({"P00100", "lumbrave", false});
  lb::reports::CentSum category, budget, grand;
  char seq[32], comp[32], orc[32];
  for (long i = 0; i < lines; ++i) {
    std::snprintf(orc, sizeof orc, "P%05ld", i / 5000);
    std::snprintf(seq, sizeof seq, "%04ld", i % 5000);
    std::snprintf(comp, sizeof comp, "%02ld.%03ld.0001-0", (i / 200) % 25 + 1, i % 1000);
    const double quantity = 1.25 + static_cast<double>(i % 97), price = 10.37 + static_cast<double>(i % 1013);
    const double sem = static_cast<double>(static_cast<long>(quantity * price * 100)) / 100;
    const double bdi = static_cast<double>(static_cast<long>(sem * 25.5)) / 100;
    sheets.line({orc, seq, comp, {}, "M2", quantity, 25.5, price, sem, bdi, sem + bdi});
    category.add(sem + bdi);
    budget.add(sem + bdi);
    grand.add(sem + bdi);
    if ((i + 1) % 200 == 0 || i + 1 == lines) {
      sheets.category_total(category);
      category = {};
    }
    if ((i + 1) % 5000 == 0 || i + 1 == lines) {
      sheets.budget_total(budget);
      budget = {};
    }
  }
  sheets.grand_total(grand);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const lb::Status s = sheets.write_to(fd);
  ::close(fd);
  return s.ok();
}

// The file of `lines` lines and its sheets' XML, made once per size.
struct Sample {
  std::string file, xml;
};
const Sample& sample(long lines) {
  static std::map<long, Sample> made;
  auto it = made.find(lines);
  if (it != made.end()) return it->second;
  Folder f;
  Sample s;
  const std::string path = f.dir + "/sample.xlsx";
  if (write_book(lines, path)) {
    s.file.resize(std::filesystem::file_size(path));
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
      if (std::fread(s.file.data(), 1, s.file.size(), in) != s.file.size()) s.file.clear();
      std::fclose(in);
    }
    // The sheets' XML as the zip holds it, read back by unzip.
    if (FILE* p = ::popen(("unzip -p '" + path + "' 'xl/worksheets/*.xml'").c_str(), "r")) {
      char buf[1 << 16];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) s.xml.append(buf, n);
      ::pclose(p);
    }
  }
  return made.emplace(lines, std::move(s)).first->second;
}

void BM_ListingSheets(benchmark::State& state) {
  const long lines = state.range(0);
  Folder f;
  const std::string path = f.dir + "/LISTAGEM_P00100.XLSX";
  for (auto _ : state) {
    if (!write_book(lines, path)) state.SkipWithError("the spreadsheet could not be written");
  }
  // The process's peak so far: the book's own when this is the only
  // benchmark run (--benchmark_filter), before the sample is read.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024;
  const Sample& s = sample(lines);
  state.counters["file_bytes"] = static_cast<double>(s.file.size());
  state.counters["xml_bytes"] = static_cast<double>(s.xml.size());
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ListingSheets)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: the file's bytes written plainly into a new file (1 MiB writes).
void BM_FloorPlainWrite(benchmark::State& state) {
  const Sample& s = sample(state.range(0));
  Folder f;
  const std::string path = f.dir + "/plain";
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (size_t at = 0; at < s.file.size(); at += 1 << 20) {
      const size_t n = std::min<size_t>(1 << 20, s.file.size() - at);
      if (::write(fd, s.file.data() + at, n) != static_cast<ssize_t>(n)) state.SkipWithError("write");
    }
    ::close(fd);
    ::unlink(path.c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.file.size()));
}
BENCHMARK(BM_FloorPlainWrite)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: the sheets' XML zipped on one core, at the level the file uses.
void BM_FloorZipOfTheXml(benchmark::State& state) {
  const Sample& s = sample(state.range(0));
  std::vector<unsigned char> out(1 << 20);
  for (auto _ : state) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.xml.data()));
    z.avail_in = static_cast<uInt>(s.xml.size());
    int r;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      r = deflate(&z, Z_FINISH);
    } while (r == Z_OK);
    deflateEnd(&z);
    benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(s.xml.data()), static_cast<uInt>(s.xml.size())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.xml.size()));
}
BENCHMARK(BM_FloorZipOfTheXml)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
