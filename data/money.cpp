#include "data/money.h"

#include <cmath>
#include <string>

#include "runtime/text/format.h"

namespace lb::data {
namespace {

// Wide enough for the integer digits of any double and its decimals.
constexpr int kWideText = 330;

}  // namespace

double TRUNCAR(double NUMERO, int TAMANHO, int DECIMAIS) {
  const double VALTRUNC = 0.499 / std::pow(10.0, DECIMAIS);
  const double amount = NUMERO - VALTRUNC;
  std::string CARACT = lb::text::str(amount, TAMANHO, DECIMAIS);
  if (!CARACT.empty() && CARACT[0] == '*' && std::isfinite(amount)) {
    // Too wide for the text: the asterisks would read back as 0 and the amount
    // would vanish from every total, so the cut is made in a wider text.
    CARACT = lb::text::str(amount, kWideText + (DECIMAIS > 0 ? DECIMAIS : 0), DECIMAIS);
  }
  return lb::text::val(CARACT);
}

LineTotal line_total(double VALOR, double QUANTIDADE, double BDIN) {
  LineTotal t;
  t.sem_bdi = TRUNCAR(VALOR * QUANTIDADE, 18, 2);
  t.bdi = TRUNCAR((t.sem_bdi * BDIN) / 100, 18, 2);
  t.total = t.sem_bdi + t.bdi;
  return t;
}

}  // namespace lb::data
