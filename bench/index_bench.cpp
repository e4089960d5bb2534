// Index build over proposal-like keys: the whole NtxIndex::write (sort,
// encode, file write with fsync and rename), NtxIndex::create (the same,
// keeping the index open), the sort alone, sort and encode, and the open
// (read and full check) of the written file.
// The files go to $LUMBRAVE_BENCH_DIR, else the system's temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "runtime/table/ntx_codec.h"
#include "runtime/table/ntx_index.h"
#include "runtime/table/ntx_key_sort.h"

namespace {

// Times building and opening an index over generated keys, in stages whose costs can be compared
// with one another. Each benchmark reads the entry count from range(0) and the key layout from
// range(1), makes its keys before the timed loop and passes the width that key_size gives for that
// layout. Those that touch the disk share one path per process, so they depend on running one
// after another, and they remove the file after their loop.
enum Key { kOrcamentoComposicao = 0, kComposicaoOrcamento = 1, kOrcamentoNordemComposicao = 2 };

// Records of budgets of about 1000 lines each, drawing their composition
// codes from a pool of 3000, so that codes repeat within and across budgets.
std::string make_keys(uint32_t count, Key which) {
  // The fixed seed repeats the same keys on every run. One code is drawn per entry whatever the
  // layout, so the three layouts describe the same records.
  std::mt19937 rng(7);
  std::string out;
  // 23 bytes is the widest layout, so the string never has to grow while it is filled.
  out.reserve(static_cast<size_t>(count) * 23);
  char orc[8], ord[8], comp[16];
  for (uint32_t i = 0; i < count; ++i) {
    std::snprintf(orc, sizeof orc, "A%05u", (i / 1000) % 100000);
    std::snprintf(ord, sizeof ord, "%04u", i % 1000 + 1);
    const uint32_t c = rng() % 3000;
    // Every code has 13 characters because c stays below 3000: c = 2999 gives 07.045.2999-9.
    std::snprintf(comp, sizeof comp, "%02u.%03u.%04u-%u", c % 17, c % 211, c, c % 10);
    // Keys are packed without separators, so the lengths appended here must add up to key_size: 6
    // + 13 = 19, or 6 + 4 + 13 = 23.
    switch (which) {
      case kOrcamentoComposicao:
        out.append(orc, 6).append(comp, 13);
        break;
      case kComposicaoOrcamento:
        out.append(comp, 13).append(orc, 6);
        break;
      case kOrcamentoNordemComposicao:
        out.append(orc, 6).append(ord, 4).append(comp, 13);
        break;
    }
  }
  return out;
}

int key_size(Key which) {
  return which == kOrcamentoNordemComposicao ? 23 : 19;
}

std::string bench_path() {
  const char* dir = std::getenv("LUMBRAVE_BENCH_DIR");
  std::filesystem::path base = dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
  return (base / ("index_bench_" + std::to_string(::getpid()) + ".ntx")).string();
}

void BM_IndexWrite(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const auto which = static_cast<Key>(state.range(1));
  const std::string keys = make_keys(count, which);
  const std::string path = bench_path();
  for (auto _ : state) {
    // From the second pass on, the path already holds the index of the pass before.
    auto s = lb::table::NtxIndex::write(path, "K", key_size(which), keys.data(), count, "DBCREATEINDEX");
    if (!s.ok()) state.SkipWithError(s.error().message().c_str());
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_IndexCreate(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const auto which = static_cast<Key>(state.range(1));
  const std::string keys = make_keys(count, which);
  const std::string path = bench_path();
  for (auto _ : state) {
    state.PauseTiming();
    // The vector is moved into create, so each pass needs a fresh copy, made while the clock is
    // stopped.
    std::vector<char> own(keys.begin(), keys.end());
    state.ResumeTiming();
    auto index = lb::table::NtxIndex::create(path, "K", key_size(which), std::move(own), "DBCREATEINDEX");
    if (!index.ok()) state.SkipWithError(index.error().message().c_str());
    benchmark::DoNotOptimize(index);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_IndexSort(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const auto which = static_cast<Key>(state.range(1));
  const std::string keys = make_keys(count, which);
  for (auto _ : state) benchmark::DoNotOptimize(lb::table::ntx::sort_keys(keys.data(), key_size(which), count));
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_IndexSortEncode(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const auto which = static_cast<Key>(state.range(1));
  const int k = key_size(which);
  const std::string keys = make_keys(count, which);
  for (auto _ : state) {
    auto recnos = lb::table::ntx::sort_keys(keys.data(), k, count);
    // Record numbers count from 1, so the sorted positions are raised by one before the encoder
    // looks keys up by them.
    for (auto& r : recnos) ++r;
    size_t bytes = 0;
    // The sink only adds up page sizes, which keeps file costs out of this timing.
    auto s = lb::table::ntx::encode_ntx("K", k, 0,
                                        {keys.data(), recnos.data(), count, lb::table::ntx::KeyPlace::kByRecordNumber},
                                        [&](std::string_view pages) {
                                          bytes += pages.size();
                                          return true;
                                        });
    benchmark::DoNotOptimize(bytes);
    if (!s.ok()) state.SkipWithError(s.error().message().c_str());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_IndexOpen(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const auto which = static_cast<Key>(state.range(1));
  const std::string keys = make_keys(count, which);
  const std::string path = bench_path();
  // The file is written once, untimed; if that fails, the run ends before the loop, with nothing
  // to open.
  if (!lb::table::NtxIndex::write(path, "K", key_size(which), keys.data(), count, "DBCREATEINDEX").ok()) {
    state.SkipWithError("write failed");
    return;
  }
  for (auto _ : state) {
    auto index = lb::table::NtxIndex::open(path, "ORDLISTADD");
    if (!index.ok()) state.SkipWithError(index.error().message().c_str());
    benchmark::DoNotOptimize(index);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * count);
}

void sizes(benchmark::internal::Benchmark* b) {
  // Three counts by three layouts make nine runs per benchmark. The count must stay first, since
  // the benchmarks read their arguments by position.
  for (int64_t n : {10000, 100000, 1000000})
    for (int64_t key : {kOrcamentoComposicao, kComposicaoOrcamento, kOrcamentoNordemComposicao}) b->Args({n, key});
  b->ArgNames({"entries", "key"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_IndexWrite)->Apply(sizes);
BENCHMARK(BM_IndexCreate)->Apply(sizes);
BENCHMARK(BM_IndexSort)->Apply(sizes);
BENCHMARK(BM_IndexSortEncode)->Apply(sizes);
BENCHMARK(BM_IndexOpen)->Apply(sizes);
