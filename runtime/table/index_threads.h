// The threads of an index build: part 0 of a job on the calling thread,
// the others each on a thread of its own; a part whose thread cannot be
// had runs on the calling thread.
#pragma once

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace lb::table {

// Parts worth running at once for `items` items, `per_part` at least each.
inline unsigned index_parts(size_t items, size_t per_part) {
  constexpr unsigned kMaxParts = 8;
  const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxParts);
  return static_cast<unsigned>(std::clamp<size_t>(items / per_part, 1, cores));
}

// Runs part(0) .. part(parts - 1) and returns when all have ended.
template <typename Part>
void run_parts(unsigned parts, const Part& part) {
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < parts; ++i) {
    try {
      helpers.emplace_back([&part, i] { part(i); });
    } catch (const std::system_error&) {
      part(i);
    }
  }
  part(0);
  for (std::thread& t : helpers) t.join();
}

}  // namespace lb::table
