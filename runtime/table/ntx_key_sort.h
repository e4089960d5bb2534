// Orders fixed-size keys for an index build: by key bytes (memcmp) and, among
// equal keys, by position, without comparing whole keys for most pairs.
#pragma once

#include <cstdint>
#include <vector>

namespace lb::table::ntx {

// The positions 0 .. count-1 of the keys (key i is the key_size bytes at
// keys + i * key_size) ordered by key bytes, equal keys by position.
// key_size must be at least 1.
std::vector<uint32_t> sort_keys(const char* keys, int key_size, uint32_t count);

}  // namespace lb::table::ntx
