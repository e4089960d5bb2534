// Items split into parts for threads: how many parts, and which items each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lb::platform {

// How many parts `count` items make at `per_part` items or more each: at
// least 1, at most usable_cores(at_most).
unsigned parts_for(uint64_t count, uint64_t per_part, unsigned at_most);

// Part `p` of `count` items split into `parts` runs of count / parts items,
// the last taking the rest: items [first, last).
struct PartRange {
  size_t first, last;
};
inline PartRange part_range(size_t count, unsigned parts, unsigned p) {
  const size_t step = count / parts;
  return {p * step, p + 1 == parts ? count : (p + 1) * step};
}

}  // namespace lb::platform
