/*
 * Turns a price, or a list of old field bytes, into one bulk write on the work area. The old bytes
 * the first function collects are what the second takes to undo it.
 */
#include "entry/price_writes.h"

#include <string>

#include "runtime/table/dbf_codec.h"

namespace lb::entry {

Status propagate_price(table::WorkArea& area, int composicao, int valor, std::string_view composition,
                       const Value& price, const std::vector<uint32_t>& lines,
                       std::vector<table::RecordValue>* before) {
  if (!area.used()) return area.bulk_write(table::BulkWrite{});  // the area's own "no table" error
  const table::DbfTable& t = area.table();
  auto encoded = table::dbf::encode_value(t.fields()[static_cast<size_t>(valor)], price);
  if (!encoded) {
    Error e = encoded.error();
    e.operation = "REPLACE";
    e.file = t.path();
    return e;
  }
  const table::BulkWrite write =
      table::BulkWrite::by_bytes(valor, composicao, std::string(composition), *encoded, true);
  // Must run ahead of the write, while the table still shows the old bytes; a line already holding
  // the encoded price is left out.
  if (before) {
    before->clear();
    for (uint32_t r : lines) {
      const std::optional<std::string_view> v = t.bulk_value(write, r);
      if (v && t.field_bytes(r, valor) != *v) before->push_back({r, std::string(t.field_bytes(r, valor))});
    }
  }
  return area.bulk_write(write, &lines);
}

Status restore_prices(table::WorkArea& area, int valor, std::vector<table::RecordValue> lines) {
  // Record numbers start at 1. With no table open the list goes on unfiltered and the bulk write
  // answers.
  if (area.used()) {
    const uint32_t n = area.table().record_count();
    std::erase_if(lines, [n](const table::RecordValue& v) { return v.recno < 1 || v.recno > n; });
  }
  return area.bulk_write(table::BulkWrite::restoring(valor, std::move(lines)));
}

}  // namespace lb::entry
