#include "data/price_gaps.h"

#include <array>

namespace lb::data {

namespace {

// What a byte of a stored number tells: a digit that is not 0, the sign,
// or something a plain number does not hold (the number is then read).
constexpr uint8_t kNonZero = 1, kMinus = 2, kOther = 4;
constexpr std::array<uint8_t, 256> byte_classes() {
  std::array<uint8_t, 256> c{};
  for (int b = 0; b < 256; ++b) c[static_cast<size_t>(b)] = kOther;
  for (char b : {' ', '0', '.'}) c[static_cast<unsigned char>(b)] = 0;
  for (char b = '1'; b <= '9'; ++b) c[static_cast<unsigned char>(b)] = kNonZero;
  c[static_cast<unsigned char>('-')] = kMinus;
  return c;
}
constexpr std::array<uint8_t, 256> kClasses = byte_classes();

}  // namespace

PriceGaps count_price_gaps(const table::DbfTable& table, int valor, bool skip_deleted) {
  PriceGaps g;
  if (valor < 0) return g;
  const uint32_t n = table.record_count();
  for (uint32_t r = 1; r <= n; ++r) {
    if (skip_deleted && table.deleted(r)) continue;
    ++g.lines;
    const std::string_view bytes = table.field_bytes(r, valor);
    uint8_t seen = 0;
    for (char c : bytes) seen |= kClasses[static_cast<unsigned char>(c)];
    if (seen & kOther) {
      double v = 0;
      (void)table.read_number(r, valor, v);  // no number counts as 0, as the listing counts it
      seen = static_cast<uint8_t>((v != 0 ? kNonZero : 0) | (v < 0 ? kMinus : 0));
    }
    if (!(seen & kNonZero)) ++g.unpriced;
    else if (seen & kMinus) ++g.negative;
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
