// Around price entry's item list on a generated proposal of 1 million lines
// with a description field (made once by mkproposal into a temporary
// folder, one composition on 50 lines): the panel's count of a
// composition's lines, a highlight move with the panel drawn (the pick list's whole key, on the headless terminal), F2's
// find in the list, F3's undo of a price on 50 lines with its durable
// point, the count of lines without a price that the listing and the
// preview make, and the copy of the agency's original beside its floor. Whole steps in the real program: bench/steps/itempanel.steps.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/entry/generated_proposal.h"
#include "data/original_copy.h"
#include "data/price_gaps.h"
#include "data/proposal.h"
#include "entry/item_list.h"
#include "entry/item_panel.h"
#include "entry/price_writes.h"
#include "runtime/console/headless_terminal.h"
#include "runtime/form/pick_list.h"
#include "runtime/keys/key_codes.h"
#include "runtime/platform/clock.h"
#include "runtime/runtime.h"

namespace {

using lb::bench::kComposition;
using lb::bench::kLines;

struct Entry {
  lb::platform::VirtualClock clock;
  lb::console::HeadlessTerminal terminal{clock};
  lb::Runtime rt{terminal, clock};

  bool open(benchmark::State& state, bool indexes = true) {
    static lb::bench::GeneratedProposal proposal(
        [] {
          const char* base = std::getenv("LUMBRAVE_BENCH_DIR");
          return base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
        }(),
        "lumbrave-panel", "--extra DESCRICAO:C:45");
    rt.settings.deleted = true;
    if (!proposal.ok() || !rt.tables.area().use("DA12305.DBF").ok() || !rt.tables.area().used() ||
        (indexes && !lb::data::build_entry_indexes(rt).ok())) {
      state.SkipWithError("cannot make or open the proposal (is build/mkproposal built?)");
      return false;
    }
    return true;
  }
};

// The panel's count of the lines of one composition (50 of them), from
// the first entry of the composition in compi, on a panel that has counted
// nothing yet.
void BM_CountOneComposition(benchmark::State& state) {
  Entry e;
  if (!e.open(state)) return;
  for (auto _ : state) {
    auto panel = lb::entry::ItemPanel::make(e.rt);
    benchmark::DoNotOptimize(panel->lines_of(kComposition));
  }
}

// One key of the item list with the panel: the list and the panel drawn
// and presented. 200 Down keys a run, then Esc; the figure is per key.
void BM_HighlightMoveWithPanel(benchmark::State& state) {
  Entry e;
  if (!e.open(state)) return;
  const lb::entry::ItemList list = lb::entry::build_item_list(e.rt, "");
  std::unique_ptr<lb::entry::ItemPanel> panel;
  lb::form::PickListHooks hooks;
  hooks.highlighted = [&](int position) { panel->draw(e.rt, list.M2[static_cast<size_t>(position - 1)]); };
  constexpr int kKeys = 200;
  for (auto _ : state) {
    panel = lb::entry::ItemPanel::make(e.rt);  // each line's composition counted anew
    for (int i = 0; i < kKeys; ++i) e.terminal.push(lb::keys::kDown);
    e.terminal.push(lb::keys::kEsc);
    panel->draw_frame(e.rt);
    benchmark::DoNotOptimize(lb::form::achoice(e.rt, 2, 2, 22, 27, list.M1, 1, "ANEXOD", {}, hooks));
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_FindInList(benchmark::State& state) {
  Entry e;
  if (!e.open(state)) return;
  const lb::entry::ItemList list = lb::entry::build_item_list(e.rt, "");
  for (auto _ : state) benchmark::DoNotOptimize(lb::entry::find_composition(e.rt.tables.area(), list, "50.   .    -"));
}

// F3's work on 50 lines: their VALOR bytes put back as one Restore bulk
// write (its redo record written and synced first), then the durable point
// (write and sync, the header's date, sync, the redo record removed).
void BM_UndoFiftyLines(benchmark::State& state) {
  Entry e;
  if (!e.open(state)) return;
  lb::table::WorkArea& area = e.rt.tables.area();
  const int valor = area.field_pos("VALOR") - 1, composicao = area.field_pos("COMPOSICAO") - 1;
  std::vector<uint32_t> lines;
  for (uint32_t r = 1; r <= area.lastrec(); ++r)
    if (area.table().field_bytes(r, composicao) == kComposition) lines.push_back(r);
  const std::string a = "          1.00", b = "          2.00";
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    std::vector<lb::table::RecordValue> restore;
    for (uint32_t r : lines) restore.push_back({r, flip ? a : b});
    if (!lb::entry::restore_prices(area, valor, std::move(restore)).ok()) state.SkipWithError("restore failed");
    if (!lb::data::commit_table(e.rt).ok()) state.SkipWithError("commit failed");
  }
  state.counters["lines"] = static_cast<double>(lines.size());
}

// The copy of the original (temporary name, write, sync, rename, folder
// sync), and beside it the floor: the same bytes copied by cp, and by cp
// followed by a sync of the copy.
void BM_OriginalCopy(benchmark::State& state) {
  Entry e;
  if (!e.open(state, false)) return;
  const std::string from = e.rt.tables.area().table().path();
  for (auto _ : state) {
    if (!lb::data::copy_file_safely(from, "COPY.ORIGINAL.DBF").ok()) state.SkipWithError("copy failed");
    state.PauseTiming();
    ::unlink("COPY.ORIGINAL.DBF");
    state.ResumeTiming();
  }
}

void BM_PlainCopyFloor(benchmark::State& state) {
  Entry e;
  if (!e.open(state, false)) return;
  const std::string cmd = state.range(0) == 0 ? "cp DA12305.DBF PLAIN.DBF" : "cp DA12305.DBF PLAIN.DBF && sync PLAIN.DBF";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    state.PauseTiming();
    ::unlink("PLAIN.DBF");
    state.ResumeTiming();
  }
}

void BM_PriceGaps(benchmark::State& state) {
  Entry e;
  if (!e.open(state, false)) return;
  const lb::table::DbfTable& t = e.rt.tables.area().table();
  const int valor = t.field_index("VALOR");
  for (auto _ : state) benchmark::DoNotOptimize(lb::data::count_price_gaps(t, valor, true));
  state.SetItemsProcessed(state.iterations() * kLines);
}

}  // namespace

BENCHMARK(BM_CountOneComposition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HighlightMoveWithPanel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoFiftyLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceGaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OriginalCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
