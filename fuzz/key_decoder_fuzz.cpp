// Feeds arbitrary terminal input to the key decoder in chunks at varying
// times: it must never crash, loop, or grow its pending buffer without bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/keys/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lb::keys::KeyDecoder decoder;
  double now = 0.0;
  size_t i = 0;
  while (i < size) {
    // The first byte of each chunk says how long it is and how much time passed.
    size_t len = 1 + (data[i] & 7);
    now += (data[i] >> 3) * 0.004;
    ++i;
    if (i + len > size) len = size - i;
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + i), len), now);
    while (decoder.take()) {
    }
    if (decoder.pending().size() > 64) std::abort();
    i += len;
  }
  decoder.tick(now + 1.0);
  while (decoder.take()) {
  }
  if (!decoder.pending().empty()) std::abort();
  return 0;
}
