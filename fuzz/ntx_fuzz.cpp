// Decodes arbitrary bytes as an NTX index image and walks every entry; a
// sound image must also survive a re-encode and decode unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/table/ntx_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lb::table::ntx;
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  auto contents = decode_ntx(image);
  if (!contents.ok()) {
    if (contents.error().kind != lb::ErrorKind::Corrupt || contents.error().detail.empty()) std::abort();
    return 0;
  }
  const size_t k = static_cast<size_t>(contents->key_size);
  if (contents->keys.size() != contents->size() * k) std::abort();
  unsigned sum = 0;
  for (size_t i = 0; i < contents->size(); ++i) {
    if (contents->recnos[i] == 0) std::abort();
    if (i > 0 && std::memcmp(&contents->keys[(i - 1) * k], &contents->keys[i * k], k) > 0) std::abort();
    sum += static_cast<unsigned char>(contents->keys[i * k]);
  }
  // Our own layout of the same entries reads back identically.
  auto again = encode_ntx(contents->expression, contents->key_size, contents->decimals, contents->keys.data(),
                          contents->recnos.data(), contents->size());
  if (!again.ok()) std::abort();
  auto back = decode_ntx(*again);
  if (!back.ok() || back->keys != contents->keys || back->recnos != contents->recnos) std::abort();
  return static_cast<int>(sum & 0);
}
