// What this machine allows at best, for the floors beside the whole steps:
// a plain read of a file held in the page cache, a plain write of a new file
// into the page cache (no sync), each in 1 MiB blocks through one buffer,
// and a bare sort of N 64-bit keys (the standard sort, and an eight-pass
// radix sort; the faster is the floor).
//
// The sizes come from the environment, so that scripts/perf measures the
// bytes and keys of its own run (lists of numbers, blanks between):
//   LUMBRAVE_FLOOR_READ   bytes of each file to read   (default 70000000)
//   LUMBRAVE_FLOOR_WRITE  bytes of each file to write  (default 70000000)
//   LUMBRAVE_FLOOR_KEYS   keys of each sort            (default 1000000)
// The files go to $LUMBRAVE_BENCH_DIR, else the system's temporary folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kBlock = size_t{1} << 20;

std::vector<int64_t> sizes_from(const char* variable, int64_t fallback) {
  std::vector<int64_t> out;
  if (const char* text = std::getenv(variable)) {
    std::istringstream in(text);
    for (int64_t n; in >> n;)
      if (n > 0) out.push_back(n);
  }
  if (out.empty()) out.push_back(fallback);
  return out;
}

std::string scratch_path(const char* name) {
  const char* dir = std::getenv("LUMBRAVE_BENCH_DIR");
  const std::filesystem::path base = dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
  return (base / (std::string("floor-") + name + "-" + std::to_string(::getpid()))).string();
}

bool write_file(const std::string& path, size_t bytes, const std::vector<char>& block) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < bytes;) {
    const ssize_t w = ::write(fd, block.data(), std::min(block.size(), bytes - at));
    ok = w > 0;
    if (ok) at += static_cast<size_t>(w);
  }
  return ::close(fd) == 0 && ok;
}

void BM_PageCacheRead(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0));
  const std::string path = scratch_path("read");
  std::vector<char> block(kBlock, 'x');
  if (!write_file(path, bytes, block)) return state.SkipWithError("cannot write the file to read");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  for (auto _ : state) {
    size_t at = 0;
    for (ssize_t r; (r = ::pread(fd, block.data(), block.size(), static_cast<off_t>(at))) > 0;)
      at += static_cast<size_t>(r);
    if (at != bytes) state.SkipWithError("short read");
  }
  ::close(fd);
  ::unlink(path.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_PageCacheWrite(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0));
  const std::string path = scratch_path("write");
  const std::vector<char> block(kBlock, 'x');
  for (auto _ : state) {
    if (!write_file(path, bytes, block)) state.SkipWithError("cannot write the file");
    state.PauseTiming();
    ::unlink(path.c_str());  // the next write makes a new file, as the program's writes do
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

std::vector<uint64_t> random_keys(size_t n) {
  std::mt19937_64 random(7);
  std::vector<uint64_t> keys(n);
  for (auto& k : keys) k = random();
  return keys;
}

void BM_BareSort(benchmark::State& state) {
  const std::vector<uint64_t> keys = random_keys(static_cast<size_t>(state.range(0)));
  std::vector<uint64_t> work;
  for (auto _ : state) {
    state.PauseTiming();
    work = keys;
    state.ResumeTiming();
    std::sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BareRadixSort(benchmark::State& state) {
  const std::vector<uint64_t> keys = random_keys(static_cast<size_t>(state.range(0)));
  std::vector<uint64_t> work, tmp(keys.size());
  for (auto _ : state) {
    state.PauseTiming();
    work = keys;
    state.ResumeTiming();
    std::array<std::array<uint32_t, 256>, 8> counts{};
    for (uint64_t k : work)
      for (int p = 0; p < 8; ++p) ++counts[p][(k >> (8 * p)) & 0xFF];
    uint64_t* src = work.data();
    uint64_t* dst = tmp.data();
    for (int p = 0; p < 8; ++p) {
      uint32_t sum = 0;
      for (auto& c : counts[p]) sum += std::exchange(c, sum);
      for (size_t i = 0; i < work.size(); ++i) dst[counts[p][(src[i] >> (8 * p)) & 0xFF]++] = src[i];
      std::swap(src, dst);
    }
    benchmark::DoNotOptimize(src);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The sizes are read when the program starts, before the benchmarks run.
const bool registered = [] {
  for (int64_t n : sizes_from("LUMBRAVE_FLOOR_READ", 70000000))
    benchmark::RegisterBenchmark("BM_PageCacheRead", BM_PageCacheRead)->Arg(n)->Unit(benchmark::kMillisecond);
  for (int64_t n : sizes_from("LUMBRAVE_FLOOR_WRITE", 70000000))
    benchmark::RegisterBenchmark("BM_PageCacheWrite", BM_PageCacheWrite)->Arg(n)->Unit(benchmark::kMillisecond);
  for (int64_t n : sizes_from("LUMBRAVE_FLOOR_KEYS", 1000000)) {
    benchmark::RegisterBenchmark("BM_BareSort", BM_BareSort)->Arg(n)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BareRadixSort", BM_BareRadixSort)->Arg(n)->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
