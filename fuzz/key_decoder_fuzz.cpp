// Feeds arbitrary terminal input to the key decoder in chunks at varying
// times and with a varying Esc delay: it must never crash, loop, or keep more
// pending bytes than its bound, and nothing may stay pending once the delay
// has passed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/keys/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the delay: 1 to 256 ms.
  const double delay = (1 + data[0]) / 1000.0;
  lb::keys::KeyDecoder decoder(delay);
  double now = 0.0;
  size_t i = 1;
  while (i < size) {
    // The first byte of each chunk says how long it is and how much time passed.
    size_t len = 1 + (data[i] & 15);
    now += (data[i] >> 4) * delay / 4;
    ++i;
    if (i + len > size) len = size - i;
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + i), len), now);
    while (decoder.take()) {
    }
    if (decoder.pending().size() > lb::keys::KeyDecoder::kMaxString) std::abort();
    i += len;
  }
  decoder.tick(now + delay);
  while (decoder.take()) {
  }
  if (!decoder.pending().empty()) std::abort();
  return 0;
}
