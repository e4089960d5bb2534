// The price of a composition written to its lines, and its undo, each one
// bulk write of the proposal announced by a redo record, so that a kill or a
// power cut in the middle leaves every line with the old price or the new
// one, and the next open gives every line the new one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/core/status.h"
#include "runtime/core/value.h"
#include "runtime/table/bulk_write.h"
#include "runtime/table/work_area.h"

namespace lb::entry {

// VALOR := `price` on every visible line whose COMPOSICAO holds exactly
// `composition` (the field's bytes), among `lines` (the composition's lines
// as an index walk found them; a redo at open looks at every record).
// `before`, when given, receives each line whose VALOR changed with the
// bytes it held, in the order of `lines`: what restore_prices() takes to
// undo it. Errors: the price's encoding (DataWidth), the bulk write's
// (Retry: calling again writes again whole; lines already written stay).
// The pointer does not move.
Status propagate_price(table::WorkArea& area, int composicao, int valor, std::string_view composition,
                       const Value& price, const std::vector<uint32_t>& lines,
                       std::vector<table::RecordValue>* before = nullptr);

// The undo of a propagation: each listed line gets back its VALOR bytes
// (from propagate_price's `before`), as one bulk write with its redo record.
// Lines outside the table are passed over. Errors as propagate_price's.
Status restore_prices(table::WorkArea& area, int valor, std::vector<table::RecordValue> lines);

}  // namespace lb::entry
