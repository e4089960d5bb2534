// Price entry steps on a generated proposal of 1 million lines with three
// rates (made once by mkproposal into a temporary folder): the scan that
// collects the BDI groups, the rewrite of BDIN (every line written), the two
// index builds, the item list for a typed composition, and a confirmed
// price propagated to a composition of 50 lines with the index switches
// around it. Whole steps in the real program: bench/entry/entry_steps.txt.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/entry/generated_proposal.h"
#include "data/proposal.h"
#include "entry/bdi_groups.h"
#include "entry/item_list.h"
#include "entry/price_writes.h"
#include "runtime/console/headless_terminal.h"
#include "runtime/platform/clock.h"
#include "runtime/runtime.h"

namespace {

using lb::bench::kComposition;
using lb::bench::kLines;

// One run's runtime with the proposal open, the deleted filter on.
struct Entry {
  lb::platform::VirtualClock clock;
  lb::console::HeadlessTerminal terminal{clock};
  lb::Runtime rt{terminal, clock};
  int bdi = -1, bdin = -1;

  bool open(benchmark::State& state) {
    static lb::bench::GeneratedProposal proposal(std::filesystem::temp_directory_path(), "lumbrave-entry");
    rt.settings.deleted = true;
    if (!proposal.ok() || !rt.tables.area().use("DA12305.DBF").ok() || !rt.tables.area().used()) {
      state.SkipWithError("cannot make or open the proposal (is build/mkproposal built?)");
      return false;
    }
    bdi = rt.tables.area().field_pos("BDI") - 1;
    bdin = rt.tables.area().field_pos("BDIN") - 1;
    return true;
  }
  lb::entry::BdiGroups groups() {
    lb::entry::DamagedNumbers damaged;
    return lb::entry::collect_bdi_groups(rt.tables.area(), bdi, bdin, rt.settings.deleted, damaged);
  }
};

// The whole step behind the proposal number: the exclusive open (the table
// read and checked) and the scan that collects the groups.
void BM_OpenAndCollect(benchmark::State& state) {
  {
    Entry warm;  // the table generated outside the timing
    if (!warm.open(state)) return;
  }
  for (auto _ : state) {
    Entry e;
    if (!e.open(state)) return;
    benchmark::DoNotOptimize(e.groups());
  }
}

void BM_CollectBdiGroups(benchmark::State& state) {
  Entry e;
  if (!e.open(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(e.groups());
  state.SetItemsProcessed(state.iterations() * kLines);
}

// Each iteration offers other equivalents, so every line is written.
void BM_RewriteBdin(benchmark::State& state) {
  Entry e;
  if (!e.open(state)) return;
  lb::entry::BdiGroups g = e.groups();
  double offer = 10;
  for (auto _ : state) {
    offer = offer == 10 ? 12 : 10;
    for (auto& group : g) group.equivalent.value = offer;
    if (!lb::entry::rewrite_bdin(e.rt.tables.area(), e.bdi, e.bdin, g).ok()) state.SkipWithError("rewrite failed");
    // The commit runs later in the program, once the next prompt is shown.
    state.PauseTiming();
    if (!lb::data::commit_table(e.rt).ok()) state.SkipWithError("commit failed");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_RewriteBdinUnchanged(benchmark::State& state) {
  Entry e;
  if (!e.open(state)) return;
  lb::entry::BdiGroups g = e.groups();
  for (auto& group : g) group.equivalent.value = 15;
  if (!lb::entry::rewrite_bdin(e.rt.tables.area(), e.bdi, e.bdin, g).ok()) state.SkipWithError("rewrite failed");
  for (auto _ : state) {
    if (!lb::entry::rewrite_bdin(e.rt.tables.area(), e.bdi, e.bdin, g).ok()) state.SkipWithError("rewrite failed");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_BuildEntryIndexes(benchmark::State& state) {
  Entry e;
  if (!e.open(state)) return;
  for (auto _ : state) {
    e.rt.tables.area().go_top();
    if (!lb::data::build_entry_indexes(e.rt).ok()) state.SkipWithError("index build failed");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_ItemListForAComposition(benchmark::State& state) {
  Entry e;
  if (!e.open(state) || !lb::data::build_entry_indexes(e.rt).ok()) return;
  for (auto _ : state) benchmark::DoNotOptimize(lb::entry::build_item_list(e.rt, kComposition));
}

// compi made controlling, the composition sought, its 50 lines written,
// indice controlling again.
void BM_PropagateFiftyLines(benchmark::State& state) {
  Entry e;
  if (!e.open(state) || !lb::data::build_entry_indexes(e.rt).ok()) return;
  lb::table::WorkArea& area = e.rt.tables.area();
  const int valor = area.field_pos("VALOR") - 1, composicao = area.field_pos("COMPOSICAO") - 1;
  double price = 1;
  int written = 0;
  for (auto _ : state) {
    price += 0.01;
    written = 0;
    if (!lb::data::switch_index(e.rt, lb::data::kCompiName).ok()) break;
    area.go_top();
    (void)area.seek(kComposition);
    std::vector<uint32_t> lines;
    while (!area.eof() && area.table().field_bytes(area.recno(), composicao) == kComposition) {
      lines.push_back(area.recno());
      area.skip(1);
    }
    if (!lb::entry::propagate_price(area, composicao, valor, kComposition, lb::Number{price, 14, 2}, lines).ok())
      state.SkipWithError("propagation failed");
    written = static_cast<int>(lines.size());
    if (!lb::data::switch_index(e.rt, lb::data::kIndiceName).ok()) break;
    // The commit runs later in the program, once the list is shown again.
    state.PauseTiming();
    if (!lb::data::commit_table(e.rt).ok()) state.SkipWithError("commit failed");
    state.ResumeTiming();
  }
  state.counters["lines"] = written;
}

// The whole step behind Enter on the last equivalence: every line's BDIN
// rewritten (after the previous step's commit, as in the program) while both
// indexes are built, as the program does; range(0) 1 builds the indexes
// first and rewrites after, one after the other.
void BM_RewriteThenIndexes(benchmark::State& state) {
  Entry e;
  if (!e.open(state)) return;
  lb::entry::BdiGroups g = e.groups();
  double offer = 10;
  for (auto _ : state) {
    offer = offer == 10 ? 12 : 10;
    for (auto& group : g) group.equivalent.value = offer;
    auto rewrite = [&] { return lb::entry::rewrite_bdin(e.rt.tables.area(), e.bdi, e.bdin, g); };
    if (state.range(0) == 0) {
      if (!lb::data::build_entry_indexes(e.rt, rewrite).ok()) state.SkipWithError("rewrite or index build failed");
    } else {
      if (!lb::data::build_entry_indexes(e.rt).ok()) state.SkipWithError("index build failed");
      if (!rewrite().ok()) state.SkipWithError("rewrite failed");
    }
    state.PauseTiming();
    if (!lb::data::commit_table(e.rt).ok()) state.SkipWithError("commit failed");
    state.ResumeTiming();
  }
}
}  // namespace

BENCHMARK(BM_OpenAndCollect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectBdiGroups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteBdin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewriteBdinUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildEntryIndexes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemListForAComposition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropagateFiftyLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RewriteThenIndexes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
