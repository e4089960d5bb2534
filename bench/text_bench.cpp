// Throughput of the money truncation and the number formatting.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "data/money.h"
#include "runtime/core/value.h"
#include "runtime/text/format.h"

namespace {

// Amounts as budget lines produce them: cents times quantities, some negative.
std::vector<double> amounts() {
  // The fixed seed gives every benchmark here the same 4096 amounts on each run, so their timings
  // can be compared.
  std::mt19937_64 rng(1);
  std::vector<double> v(4096);
  for (double& x : v) {
    // Two decimals times three give up to five, so there are digits to cut; the size stays below
    // 10^7.
    x = static_cast<double>(rng() % 100000000) / 100 * (static_cast<double>(rng() % 10000) / 1000);
    if (rng() % 8 == 0) x = -x;
  }
  return v;
}

void BM_Truncar(benchmark::State& state) {
  const std::vector<double> v = amounts();
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index only because amounts() returns 4096 values, a power of two; change
    // both together. Scaled amounts stay near 10^9 at most, far under kQuickLimit, so only those
    // at a half-unit, such as 1.23999, take the text conversion.
    benchmark::DoNotOptimize(lb::data::TRUNCAR(v[i++ & 4095], 18, 2));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Truncar);

void BM_LineTotal(benchmark::State& state) {
  const std::vector<double> v = amounts();
  size_t i = 0;
  for (auto _ : state) {
    const double x = v[i++ & 4095];
    // Each call cuts twice, the second time on the first result times 25.38 / 100.
    benchmark::DoNotOptimize(lb::data::line_total(x, 7.5, 25.38));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineTotal);

void BM_Transform22(benchmark::State& state) {
  const std::vector<double> v = amounts();
  size_t i = 0;
  for (auto _ : state) {
    // Building the Value is inside the timed loop, so its cost counts too.
    const lb::Value value = lb::Number{v[i++ & 4095], 18, 2};
    benchmark::DoNotOptimize(lb::text::transform(value, "@E ###,###,###,###,###.##"));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Transform22);

void BM_Str(benchmark::State& state) {
  const std::vector<double> v = amounts();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lb::text::str(v[i++ & 4095], 18, 2));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Str);

void BM_Val(benchmark::State& state) {
  const std::vector<double> v = amounts();
  std::vector<std::string> texts;
  // Texts are made before the loop, so that only val is timed.
  for (double x : v) texts.push_back(lb::text::str(x, 18, 2));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lb::text::val(texts[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Val);

}  // namespace
