// Money truncation: every amount of a budget line is cut to whole cents by
// TRUNCAR at two fixed points of the line's computation.
#pragma once

namespace lb::data {

// NUMERO cut to DECIMAIS places: moved down by just under half a unit of the
// last place (VALTRUNC = 0.499 / 10^DECIMAIS) and brought to DECIMAIS places
// by STR(…, TAMANHO, DECIMAIS), then read back with VAL. For 2 decimals the
// result is the cent at or below the amount, a rest of 0.00999 or more giving
// the next cent up; negative amounts go to the cent farther from zero unless
// they lie within 0.00001 of a cent. Amounts too wide for TAMANHO characters
// keep their value (cut the same way, at most 16 significant digits) instead
// of coming back as 0. No side effects.
// Amounts clear of every rounding boundary are cut by arithmetic, the others
// by the text conversion; both give the same double, bit for bit.
double TRUNCAR(double NUMERO, int TAMANHO, int DECIMAIS);

// TRUNCAR's two ways, apart so that tests can hold one against the other.
// By arithmetic: true with the result in `out` when the amount lies clear of
// the half-units where the text conversion's digits decide (also of the
// 16-significant-digit limit, of TAMANHO < 1 and of DECIMAIS outside 0..22);
// false, `out` untouched, otherwise.
bool truncar_quick(double NUMERO, int TAMANHO, int DECIMAIS, double& out);
// By the text conversion: VAL(STR(NUMERO - VALTRUNC, TAMANHO, DECIMAIS)),
// widened for amounts too wide for TAMANHO. Right for every input.
double truncar_by_text(double NUMERO, int TAMANHO, int DECIMAIS);

// The amounts of one budget line.
struct LineTotal {
  double sem_bdi = 0;  // total without BDI: TRUNCAR(VALOR * QUANTIDADE, 18, 2)
  double bdi = 0;      // BDI amount: TRUNCAR((sem_bdi * BDIN) / 100, 18, 2)
  double total = 0;    // sem_bdi + bdi, not cut again
};

// The line-total rule shared by price entry, the listing and the preview, so
// that all three agree to the cent. The product sem_bdi * BDIN is formed
// first and then divided by 100.
LineTotal line_total(double VALOR, double QUANTIDADE, double BDIN);

}  // namespace lb::data
