// Encoding and decoding memory-variable files: the colour file and a large one.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/memvar/mem_codec.h"

namespace {

// Times encoding and decoding separately over the same generated set, one number to every two
// strings: a count of 10 gives four numbers, the last being C_9 = 11.25, and six strings.
lb::memvar::NamedValues variables(int count) {
  lb::memvar::NamedValues vars;
  for (int i = 0; i < count; ++i) {
    std::string name = "C_" + std::to_string(i);
    if (i % 3 == 0)
      vars.emplace_back(name, lb::Number{i * 1.25, 12, 2});
    else
      vars.emplace_back(name, std::string("w+/b,b/w+"));
  }
  return vars;
}

void BM_EncodeMem(benchmark::State& state) {
  const auto vars = variables(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(lb::memvar::encode_mem(vars));
}
BENCHMARK(BM_EncodeMem)->Arg(10)->Arg(1000);

void BM_DecodeMem(benchmark::State& state) {
  // Encoding happens once, outside the loop, so only decoding is timed; the throughput is counted
  // in encoded bytes.
  const std::string bytes = lb::memvar::encode_mem(variables(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(lb::memvar::decode_mem(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeMem)->Arg(10)->Arg(1000);

}  // namespace
