#include "data/price_gaps.h"

namespace lb::data {

PriceGaps count_price_gaps(const table::DbfTable& table, int valor, bool skip_deleted) {
  PriceGaps g;
  if (valor < 0) return g;
  const uint32_t n = table.record_count();
  for (uint32_t r = 1; r <= n; ++r) {
    if (skip_deleted && table.deleted(r)) continue;
    ++g.lines;
    // A stored number is blanks, a sign, digits and a point: its sign and
    // whether any digit is not 0 tell what is needed without reading it.
    const std::string_view bytes = table.field_bytes(r, valor);
    bool plain = true, nonzero = false, minus = false;
    for (char c : bytes) {
      if (c >= '1' && c <= '9') nonzero = true;
      else if (c == '-') minus = true;
      else if (c != '0' && c != ' ' && c != '.') plain = false;
    }
    if (!plain) {
      double v = 0;
      (void)table.read_number(r, valor, v);  // no number counts as 0, as the listing counts it
      nonzero = v != 0;
      minus = v < 0;
    }
    if (!nonzero) ++g.unpriced;
    else if (minus) ++g.negative;
  }
  return g;
}

std::string price_gaps_note(const PriceGaps& g) {
  if (g.unpriced == 0 && g.negative == 0) return {};
  std::string s = "Atenção: ";
  const std::string of = " das " + std::to_string(g.lines) + " linhas ";
  if (g.unpriced > 0) {
    s += std::to_string(g.unpriced) + of + "sem preço";
    if (g.negative > 0) s += "; " + std::to_string(g.negative) + " com preço negativo";
  } else {
    s += std::to_string(g.negative) + of + "com preço negativo";
  }
  return s;
}

}  // namespace lb::data
