// TRUNCAR's arithmetic path must give the same double, bit for bit, as the
// text path wherever it accepts an amount.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "data/money.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  double x;
  std::memcpy(&x, data, sizeof x);
  if (data[8] & 0x20) {
    // An amount in thousandths moved by a few units in the last place: the
    // neighbourhood of the rounding boundaries, where the two paths could part.
    int32_t thousandths;
    std::memcpy(&thousandths, data, sizeof thousandths);
    x = thousandths / 1000.0 + 0.00499;
    for (int steps = static_cast<int8_t>(data[4]) % 8; steps != 0; steps += steps > 0 ? -1 : 1)
      x = std::nextafter(x, steps > 0 ? 1e300 : -1e300);
  }
  // Mostly the program's own call, sometimes other widths and decimals.
  const int width = data[8] & 0x80 ? 1 + (data[8] & 31) : 18;
  const int decimals = data[8] & 0x40 ? (data[8] >> 1) % 8 : 2;
  double quick = 0;
  if (lb::data::truncar_quick(x, width, decimals, quick)) {
    double slow = lb::data::truncar_by_text(x, width, decimals);
    if (std::memcmp(&quick, &slow, sizeof quick) != 0) std::abort();
  }
  (void)lb::data::TRUNCAR(x, width, decimals);
  return 0;
}
