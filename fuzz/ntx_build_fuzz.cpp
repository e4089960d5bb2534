// Index builds from arbitrary keys: the radix key sort must agree with a
// plain stable sort, and the encoded file must decode to the same entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "runtime/table/ntx_codec.h"
#include "runtime/table/ntx_key_sort.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int key_size = 1 + data[0] % 40;
  // A small alphabet makes long runs of equal keys and common prefixes.
  const int alphabet = 1 + data[1] % 8;
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  const size_t avail = size - 2;
  const uint32_t count = static_cast<uint32_t>(std::min<size_t>(avail / static_cast<size_t>(key_size), 4000));
  std::vector<char> keys(static_cast<size_t>(count) * static_cast<size_t>(key_size));
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<char>('0' + static_cast<uint8_t>(bytes[i]) % alphabet);

  std::vector<uint32_t> sorted = lb::table::ntx::sort_keys(keys.data(), key_size, count);
  std::vector<uint32_t> reference(count);
  std::iota(reference.begin(), reference.end(), 0u);
  std::stable_sort(reference.begin(), reference.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(&keys[a * static_cast<size_t>(key_size)], &keys[b * static_cast<size_t>(key_size)],
                       static_cast<size_t>(key_size)) < 0;
  });
  if (sorted != reference) std::abort();

  std::vector<char> ordered(keys.size());
  std::vector<uint32_t> recnos(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(&ordered[i * static_cast<size_t>(key_size)], &keys[sorted[i] * static_cast<size_t>(key_size)],
                static_cast<size_t>(key_size));
    recnos[i] = sorted[i] + 1;
  }
  auto image = lb::table::ntx::encode_ntx("k", key_size, 0, ordered.data(), recnos.data(), count);
  if (!image) std::abort();
  auto decoded = lb::table::ntx::decode_ntx(*image, count);
  if (!decoded || decoded->recnos != recnos || decoded->keys != ordered) std::abort();
  return 0;
}
