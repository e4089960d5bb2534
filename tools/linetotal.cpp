// linetotal VALOR QUANTIDADE BDIN: the amounts of one budget line by the
// line-total rule, each as the listing shows it ("@E ###,###,###,###,###.##"):
// the total without BDI, the BDI amount and the line total, one a line.
#include <cstdio>
#include <string_view>

#include "data/money.h"
#include "runtime/core/value.h"
#include "runtime/text/format.h"

namespace {

constexpr const char* kTemplate = "@E ###,###,###,###,###.##";

// A decimal with a point: optional "-", digits, optional "." and digits.
bool is_decimal(std::string_view s) {
  size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      digits = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: linetotal VALOR QUANTIDADE BDIN\n"
                 "  decimals with a point, e.g. linetotal 12.34 7.5 25.38\n");
    return 2;
  }
  static constexpr const char* kNames[] = {"VALOR", "QUANTIDADE", "BDIN"};
  double args[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::string_view text = argv[i + 1];
    if (!is_decimal(text)) {
      std::fprintf(stderr, "linetotal: %s is not a decimal number: \"%s\"\n", kNames[i], argv[i + 1]);
      return 2;
    }
    args[i] = lb::text::val(text);
  }
  const lb::data::LineTotal t = lb::data::line_total(args[0], args[1], args[2]);
  for (const double amount : {t.sem_bdi, t.bdi, t.total}) {
    std::printf("%s\n", lb::text::transform(lb::Number{amount, 18, 2}, kTemplate).c_str());
  }
  return 0;
}
