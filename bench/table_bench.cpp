// Table engine timings on generated proposal tables of 10 thousand, 100
// thousand and 1 million lines (demo field widths, made once by mkproposal
// into a temporary folder): open plus a scan of the visible lines with their
// line totals, a rewrite of one numeric field on every line, the builds of
// the working indexes, and 10 thousand random seeks; also the rewrite made
// durable (commit), single appends and the reading of numeric field texts.
//
// Peak memory is measured alone, so that other runs do not count:
//   build/bench/table_bench --benchmark_filter=PeakMemory

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/money.h"
#include "runtime/core/settings.h"
#include "runtime/table/dbf_codec.h"
#include "runtime/table/dbf_table.h"
#include "runtime/table/work_area.h"
#include "runtime/text/format.h"

namespace {

using lb::table::WorkArea;

// The folder of generated tables, removed at exit.
class TableFolder {
 public:
  TableFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "lumbrave-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TableFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

  // The name of a table of `lines` lines in path(), made on first use; empty
  // when it could not be made.
  std::string table(long lines) {
    const std::string name = "DB" + std::to_string(lines) + ".DBF";
    auto it = made_.find(lines);
    if (it != made_.end()) return it->second ? name : "";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    const std::string command = self + "/../mkproposal " + path_ + "/" + name + " --generate " + std::to_string(lines) +
                                " --seed 11 >/dev/null";
    const bool ok = !path_.empty() && std::system(command.c_str()) == 0;
    made_[lines] = ok;
    return ok ? name : "";
  }

 private:
  std::string path_;
  std::map<long, bool> made_;
};

TableFolder& tables() {
  static TableFolder folder;
  return folder;
}

// Opens the generated table of state.range(0) lines in `area`.
bool open_table(benchmark::State& state, WorkArea& area) {
  const std::string name = tables().table(state.range(0));
  if (name.empty()) {
    state.SkipWithError("cannot generate the table (is build/mkproposal built?)");
    return false;
  }
  if (auto s = area.use(name, tables().path()); !s || area.neterr()) {
    state.SkipWithError("cannot open the table");
    return false;
  }
  return true;
}

lb::Settings hidden_deleted() {
  lb::Settings s;
  s.deleted = true;
  return s;
}

// Visible lines in record order, each with the line-total rule.
double scan_totals(WorkArea& area) {
  const int valor = area.field_pos("VALOR") - 1, quantidade = area.field_pos("QUANTIDADE") - 1,
            bdin = area.field_pos("BDIN") - 1;
  double sum = 0;
  for (area.go_top(); !area.eof(); area.skip(1))
    sum += lb::data::line_total(area.number(valor), area.number(quantidade), area.number(bdin)).total;
  return sum;
}

void BM_OpenAndScanWithLineTotals(benchmark::State& state) {
  const lb::Settings settings = hidden_deleted();
  {
    WorkArea warm(settings, nullptr);  // generation outside the timing
    if (!open_table(state, warm)) return;
  }
  for (auto _ : state) {
    WorkArea area(settings, nullptr);
    if (!open_table(state, area)) return;
    benchmark::DoNotOptimize(scan_totals(area));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Numeric field texts as a proposal table holds them: N(14,2) amounts of
// every length, some negative, and N(6,2) rates.
void BM_ReadNumericField(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::vector<std::string> texts;
  for (int i = 0; i < 4096; ++i) {
    const bool rate = i % 3 == 2;
    double value = static_cast<double>((rng() % 100000000000ULL) >> (rng() % 36)) / 100;
    if (rate) value = static_cast<double>(rng() % 10000) / 100;
    if (i % 8 == 0) value = -value;
    texts.push_back(lb::text::str(value, rate ? 6 : 14, 2));
  }
  size_t i = 0;
  double v = 0;
  for (auto _ : state) {
    lb::table::dbf::parse_number(texts[i++ & 4095], v);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}

// Writes `rate` into field `field` of every visible record; false (with the
// benchmark marked failed) when a write is refused.
bool rewrite_every_record(benchmark::State& state, WorkArea& area, int field, double rate) {
  for (area.go_top(); !area.eof(); area.skip(1)) {
    if (!area.replace(field, lb::Number{rate, 6, 2}).ok()) {
      state.SkipWithError("replace failed");
      return false;
    }
  }
  return true;
}

void BM_RewriteOneNumericField(benchmark::State& state) {
  const lb::Settings settings = hidden_deleted();
  WorkArea area(settings, nullptr);
  if (!open_table(state, area)) return;
  const int bdin = area.field_pos("BDIN") - 1;
  double rate = 0;
  for (auto _ : state) {
    rate = rate == 20.5 ? 18.25 : 20.5;
    if (!rewrite_every_record(state, area, bdin, rate)) return;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same rewrite made durable, as price entry does after it: the waiting
// batches written and the file synced (the figure depends on the disk).
void BM_RewriteAndCommit(benchmark::State& state) {
  const lb::Settings settings = hidden_deleted();
  WorkArea area(settings, nullptr);
  if (!open_table(state, area)) return;
  const int bdin = area.field_pos("BDIN") - 1;
  double rate = 0;
  for (auto _ : state) {
    rate = rate == 20.5 ? 18.25 : 20.5;
    if (!rewrite_every_record(state, area, bdin, rate)) return;
    if (!area.commit().ok()) {
      state.SkipWithError("commit failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Lines appended one at a time to a new table with the proposal's fields,
// written in batches, the count stamped once they are synced at close.
void BM_AppendOneAtATime(benchmark::State& state) {
  using lb::table::DbfField;
  using lb::table::FieldType;
  const std::vector<DbfField> fields = {
      {"ORCAMENTO", FieldType::Character, 6, 0, 0},   {"NORDEM", FieldType::Character, 4, 0, 0},
      {"COMPOSICAO", FieldType::Character, 13, 0, 0}, {"UNIDADE", FieldType::Character, 6, 0, 0},
      {"QUANTIDADE", FieldType::Numeric, 14, 2, 0},   {"VALOR", FieldType::Numeric, 14, 2, 0},
      {"BDI", FieldType::Numeric, 6, 2, 0},           {"BDIN", FieldType::Numeric, 6, 2, 0}};
  const std::string path = tables().path() + "/APPEND.DBF";
  const std::tm today{};
  for (auto _ : state) {
    auto t = lb::table::DbfTable::create(path, fields, today);
    if (!t) {
      state.SkipWithError("cannot create the table");
      return;
    }
    for (int64_t i = 0; i < state.range(0); ++i) {
      const std::vector<lb::Value> line = {std::string("000123"), std::string("0001"),    std::string("01.001.0001-0"),
                                           std::string("m2"),     lb::Number{7.5, 14, 2}, lb::Number{12.34, 14, 2},
                                           lb::Number{25, 6, 2},  lb::Number{25.38, 6, 2}};
      if (!t->append(line)) {
        state.SkipWithError("append failed");
        return;
      }
    }
    if (!t->close().ok()) state.SkipWithError("close failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// range(1): 0 compi, 1 indice of price entry, 2 indice of the report.
void BM_BuildIndex(benchmark::State& state) {
  static const char* const kKeys[] = {"composicao+orcamento", "orcamento+composicao", "orcamento+nordem+composicao"};
  const char* key = kKeys[state.range(1)];
  const lb::Settings settings = hidden_deleted();
  WorkArea area(settings, nullptr);
  if (!open_table(state, area)) return;
  for (auto _ : state) {
    if (!area.create_index(state.range(1) == 0 ? "compi" : "indice", key, tables().path()).ok()) {
      state.SkipWithError("index build failed");
      return;
    }
  }
  state.SetLabel(key);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RandomSeeks(benchmark::State& state) {
  lb::Settings settings = hidden_deleted();
  settings.softseek = true;
  WorkArea area(settings, nullptr);
  if (!open_table(state, area)) return;
  if (!area.create_index("compi", "composicao+orcamento", tables().path()).ok()) {
    state.SkipWithError("index build failed");
    return;
  }
  // Compositions of random lines, some cut to their first characters as a
  // user types them.
  const int composicao = area.field_pos("COMPOSICAO") - 1;
  std::mt19937 rnd(5);
  std::vector<std::string> wanted;
  for (int i = 0; i < 10000; ++i) {
    area.go_to(1 + static_cast<int64_t>(rnd() % area.lastrec()));
    std::string code(area.table().field_bytes(area.recno(), composicao));
    if (i % 4 == 0) code.resize(6);
    wanted.push_back(std::move(code));
  }
  for (auto _ : state) {
    size_t found = 0;
    for (const auto& code : wanted) found += area.seek(code) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(wanted.size()));
}

// The program's whole use of a table: open, the entry's two index builds,
// a scan with totals, a rewrite of every line's rate, the report's index
// build; reports the process's peak resident memory against the table size.
void BM_PeakMemory(benchmark::State& state) {
  const lb::Settings settings = hidden_deleted();
  const std::string name = tables().table(state.range(0));
  for (auto _ : state) {
    WorkArea area(settings, nullptr);
    if (!open_table(state, area)) return;
    const int bdin = area.field_pos("BDIN") - 1;
    bool ok = area.create_index("compi", "composicao+orcamento", tables().path()).ok() &&
              area.create_index("indice", "orcamento+composicao", tables().path()).ok();
    benchmark::DoNotOptimize(scan_totals(area));
    for (area.go_top(); ok && !area.eof(); area.skip(1)) ok = area.replace(bdin, lb::Number{20.5, 6, 2}).ok();
    ok = ok && area.create_index("indice", "orcamento+nordem+composicao", tables().path()).ok();
    if (!ok || !area.close().ok()) {
      state.SkipWithError("a step failed");
      return;
    }
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  struct stat st {};
  ::stat((tables().path() + "/" + name).c_str(), &st);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["table_MiB"] = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
  state.counters["peak_over_table"] = static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(st.st_size);
}

}  // namespace

BENCHMARK(BM_OpenAndScanWithLineTotals)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNumericField);
BENCHMARK(BM_RewriteOneNumericField)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteAndCommit)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendOneAtATime)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildIndex)->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomSeeks)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
