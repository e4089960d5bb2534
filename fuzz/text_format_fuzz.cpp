// VAL, STR and TRANSFORM on arbitrary input: no crash, the fixed-width
// results keep their width, and a compiled numeric picture gives TRANSFORM's
// text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/text/format.h"
#include "runtime/text/numeric_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  double x;
  std::memcpy(&x, data, sizeof x);
  int width = data[8] % 40;
  int decimals = data[9] % 20;
  std::string_view rest(reinterpret_cast<const char*>(data + 10), size - 10);

  std::string s = lb::text::str(x, width, decimals);
  if (width >= 1 && s.size() != static_cast<size_t>(width)) std::abort();
  (void)lb::text::val(rest);
  (void)lb::text::val(s);

  // The rest is split into a picture and a character value.
  size_t cut = rest.size() / 2;
  std::string_view picture = rest.substr(0, cut);
  std::string text(rest.substr(cut));
  (void)lb::text::transform(lb::Value(lb::Number{x, width, decimals}), picture);
  if (lb::text::NumericPicture(picture)(x) != lb::text::transform(lb::Value(lb::Number{x, 10, 0}), picture)) std::abort();
  (void)lb::text::transform(lb::Value(text), picture);
  (void)lb::text::transform(lb::Value(x > 0), picture);
  (void)lb::text::transform(lb::Value(lb::Date{static_cast<int64_t>(data[0]) * 10000}), picture);
  return 0;
}
