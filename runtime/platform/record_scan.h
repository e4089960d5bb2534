// Work split over threads and waited for: parts run at once, and records
// 1..n scanned in parts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "runtime/platform/part_range.h"

namespace lb::platform {

// Runs part(0) .. part(parts - 1): part 0 on the calling thread, each other
// on a thread of its own, or on the calling thread when none can be had.
// Returns once every part has ended; then rethrows the first part's (in part
// order) exception, if any.
void run_parts(unsigned parts, const std::function<void(unsigned)>& part);

// Records 1..count in `parts` runs of count / parts records (the last takes
// the rest, as part_range() splits them), each scanned by scan(first, last) through run_parts; the
// results in record order. One part scans 1..count, also when count is 0.
template <class Scan>
auto scan_records(uint32_t count, unsigned parts, Scan scan)
    -> std::vector<std::invoke_result_t<Scan&, uint32_t, uint32_t>> {
  using R = std::invoke_result_t<Scan&, uint32_t, uint32_t>;
  parts = std::max(parts, 1u);
  std::vector<std::optional<R>> got(parts);
  run_parts(parts, [&](unsigned p) {
    const PartRange range = part_range(count, parts, p);
    got[p] = scan(static_cast<uint32_t>(range.first + 1), static_cast<uint32_t>(range.last));
  });
  std::vector<R> results;
  results.reserve(parts);
  for (std::optional<R>& r : got) results.push_back(std::move(*r));
  return results;
}


}  // namespace lb::platform
