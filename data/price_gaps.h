// Lines of a proposal still without a unit price, told before a listing or a
// preview goes out.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/table/dbf_table.h"

namespace lb::data {

struct PriceGaps {
  int64_t lines = 0;     // visible lines
  int64_t unpriced = 0;  // of them with VALOR 0 (or holding no number)
  int64_t negative = 0;  // of them with VALOR below 0
};

// Counts over every record (deleted ones passed over when `skip_deleted`);
// `valor` is the VALOR field's index (nothing counted when it is < 0).
PriceGaps count_price_gaps(const table::DbfTable& table, int valor, bool skip_deleted);

// "Atenção: 222 das 272 linhas sem preço; 1 com preço negativo" (UTF-8),
// either part left out when its count is 0; empty when every line has a
// price above 0.
std::string price_gaps_note(const PriceGaps& gaps);

}  // namespace lb::data
