/*
 * Bounds a part count by the item count and the cores.
 */
#include "runtime/platform/part_range.h"

#include <algorithm>

#include "runtime/platform/thread_start.h"

namespace lb::platform {

unsigned parts_for(uint64_t count, uint64_t per_part, unsigned at_most) {
  // Rounding down keeps parts full: 2500 items at 1000 give 2.
  const uint64_t wanted = per_part == 0 ? count : count / per_part;
  return static_cast<unsigned>(std::clamp<uint64_t>(wanted, 1, usable_cores(at_most)));
}

}  // namespace lb::platform
