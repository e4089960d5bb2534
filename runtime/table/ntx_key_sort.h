// Orders fixed-size keys for an index build: by key bytes (memcmp) and, among
// equal keys, by position, without comparing whole keys for most pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/table/ntx_key_columns.h"

namespace lb::table::ntx {

// The most threads an index build's stages (the sort, the page layout) run
// on at once.
inline constexpr unsigned kBuildThreads = 8;

// The positions 0 .. count-1 of the items of `keys` ordered by key bytes,
// equal keys by position. The keys are read in place: a table's records
// are sorted without a copy of their keys.
std::vector<uint32_t> sort_keys(const KeyColumns& keys, uint32_t count);

// The same for keys packed one after another (key i is the key_size bytes
// at keys + i * key_size); key_size must be at least 1.
std::vector<uint32_t> sort_keys(const char* keys, int key_size, uint32_t count);

}  // namespace lb::table::ntx
