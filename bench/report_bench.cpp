// The two reports on generated proposals of 10 thousand, 100 thousand and 1
// million lines (demo field widths, made once by mkproposal into a temporary
// folder), run in process on the headless terminal: the listing from the
// confirmation to the hand-off (index build, every page written to
// relat1.TXT, the rename; with LUMBRAVE_DOCUMENT=DOC, and also with the PDF
// of its pages), and the preview from the proposal number to the
// totals (index build and the scan). Also the two parts alone: the report's
// index build and the formatting of the listing's value columns.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/proposal.h"
#include "reports/consul1.h"
#include "reports/relat1.h"
#include "runtime/console/headless_terminal.h"
#include "runtime/platform/clock.h"
#include "runtime/runtime.h"
#include "runtime/text/format.h"
#include "runtime/text/numeric_picture.h"

namespace {

// A temporary folder, the current folder while the benchmarks run, holding
// one generated proposal per size.
class ProposalFolder {
 public:
  ProposalFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumbrave-report-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    self_ = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    if (::chdir(path_.c_str()) != 0) path_.clear();
  }
  ~ProposalFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }

  // Makes D<number>.DBF with `lines` lines, once; the number, or "" on failure.
  std::string proposal(long lines) {
    auto it = made_.find(lines);
    const std::string number =
        "A" + std::to_string(100000 + (it != made_.end() ? it->second.first : made_.size())).substr(1);
    if (it != made_.end()) return it->second.second ? number : "";
    const std::string command = self_ + "/../mkproposal " + path_ + "/D" + number + ".DBF --generate " +
                                std::to_string(lines) + " --seed 11 >/dev/null";
    const bool ok = !path_.empty() && std::system(command.c_str()) == 0;
    made_[lines] = {made_.size(), ok};
    return ok ? number : "";
  }

 private:
  std::string path_, self_;
  std::map<long, std::pair<size_t, bool>> made_;  // lines: number index, made
};

ProposalFolder& folder() {
  static ProposalFolder f;
  return f;
}

struct Program {
  lb::platform::VirtualClock clock;
  lb::console::HeadlessTerminal terminal{clock};
  lb::Runtime rt{terminal, clock};
  Program() {
    rt.open_document = [](const std::string&) { return lb::platform::OpenResult{}; };
    rt.console.set_color("W/B,W/N+");
  }
};

// The listing alone (LUMBRAVE_DOCUMENT=DOC), or with its PDF.
void listing(benchmark::State& state, const char* document) {
  const std::string number = folder().proposal(state.range(0));
  if (number.empty()) return state.SkipWithError("cannot generate the proposal (is build/mkproposal built?)");
  ::setenv("LUMBRAVE_DOCUMENT", document, 1);
  for (auto _ : state) {
    Program p;
    p.terminal.type(number);
    p.terminal.type("S");
    lb::reports::RELAT1(p.rt);
  }
  ::unsetenv("LUMBRAVE_DOCUMENT");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_Listing(benchmark::State& state) {
  listing(state, "DOC");
}
BENCHMARK(BM_Listing)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
void BM_ListingWithPdf(benchmark::State& state) {
  listing(state, "PDF");
}
BENCHMARK(BM_ListingWithPdf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Preview(benchmark::State& state) {
  const std::string number = folder().proposal(state.range(0));
  if (number.empty()) return state.SkipWithError("cannot generate the proposal (is build/mkproposal built?)");
  for (auto _ : state) {
    Program p;
    p.terminal.type(number);
    p.terminal.push(13);  // the key that ends the preview
    lb::reports::CONSUL1(p.rt);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Preview)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReportIndex(benchmark::State& state) {
  const std::string number = folder().proposal(state.range(0));
  if (number.empty()) return state.SkipWithError("cannot generate the proposal (is build/mkproposal built?)");
  Program p;
  if (!p.rt.tables.area().use("D" + number + ".DBF").ok()) return state.SkipWithError("cannot open the proposal");
  for (auto _ : state) benchmark::DoNotOptimize(lb::data::build_report_index(p.rt).ok());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReportIndex)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The listing's 22-character column: the compiled picture against TRANSFORM.
std::vector<double> amounts() {
  std::mt19937_64 rng(3);
  std::vector<double> v(4096);
  for (double& x : v) x = static_cast<double>(rng() % 10000000000ULL) / 100;
  return v;
}

void BM_MoneyColumnCompiled(benchmark::State& state) {
  const std::vector<double> v = amounts();
  const lb::text::NumericPicture picture("@E ###,###,###,###,###.##");
  char out[32];
  size_t i = 0;
  for (auto _ : state) {
    picture.format(v[i++ & 4095], out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoneyColumnCompiled);

void BM_MoneyColumnTransform(benchmark::State& state) {
  const std::vector<double> v = amounts();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lb::text::transform(lb::Number{v[i++ & 4095], 10, 2}, "@E ###,###,###,###,###.##"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoneyColumnTransform);

}  // namespace
