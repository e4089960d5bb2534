#include "entry/bdi_groups.h"

#include <optional>
#include <string_view>

#include "runtime/table/dbf_codec.h"

namespace lb::entry {
namespace {

std::optional<double> field_number(const table::WorkArea& area, int field) {
  double v = 0;
  if (!table::dbf::parse_number(area.table().field_bytes(area.recno(), field), v)) return std::nullopt;
  return v;
}

}  // namespace

void DamagedNumbers::note(uint32_t recno, const char* field) {
  if (count++ == 0) {
    first_recno = recno;
    first_field = field;
  }
}

BdiGroups collect_bdi_groups(table::WorkArea& area, int bdi_field, int bdin_field, DamagedNumbers& damaged) {
  BdiGroups g;
  if (!area.used()) return g;
  const table::DbfField& bdi = area.table().fields()[static_cast<size_t>(bdi_field)];
  const table::DbfField& bdin = area.table().fields()[static_cast<size_t>(bdin_field)];
  // BDINV is read only where a group takes it.
  auto fill = [&](BdiGroup& group, double BDIV) {
    std::optional<double> BDINV = field_number(area, bdin_field);
    if (!BDINV) damaged.note(area.recno(), "BDIN");
    group.filled = true;
    group.rate = Number{BDIV, bdi.width, bdi.decimals};
    group.equivalent = Number{BDINV.value_or(0), bdin.width, bdin.decimals};
  };
  for (area.go_top(); !area.eof(); area.skip(1)) {
    const std::optional<double> BDIV = field_number(area, bdi_field);
    if (!BDIV) {
      damaged.note(area.recno(), "BDI");
      continue;
    }
    if (!g[0].filled) {
      fill(g[0], *BDIV);
    } else if (!g[1].filled && *BDIV != g[0].rate.value) {
      fill(g[1], *BDIV);
    }
    if (!g[2].filled && *BDIV != g[0].rate.value && *BDIV != g[1].rate.value) fill(g[2], *BDIV);
  }
  return g;
}

Status rewrite_bdin(table::WorkArea& area, int bdi_field, int bdin_field, const BdiGroups& groups) {
  if (!area.used()) return {};
  table::DbfTable& t = area.table();
  const table::DbfField& bdin = t.fields()[static_cast<size_t>(bdin_field)];
  std::array<std::string, 3> bytes;
  for (size_t k = 0; k < groups.size(); ++k) {
    if (!groups[k].filled) continue;
    auto encoded = table::dbf::encode_value(bdin, Value(groups[k].equivalent));
    if (!encoded) {
      Error e = encoded.error();
      e.operation = "REPLACE";
      e.file = t.path();
      e.can_retry = false;
      e.can_default = true;
      return e;
    }
    bytes[k] = *encoded;
  }
  for (area.go_top(); !area.eof(); area.skip(1)) {
    const std::optional<double> BDI = field_number(area, bdi_field);
    if (!BDI) continue;
    int match = -1;
    for (int k = 0; k < 3; ++k)
      if (groups[static_cast<size_t>(k)].filled && *BDI == groups[static_cast<size_t>(k)].rate.value) match = k;
    if (match < 0) continue;
    const BdiGroup& group = groups[static_cast<size_t>(match)];
    if (t.field_bytes(area.recno(), bdin_field) == bytes[static_cast<size_t>(match)]) continue;
    if (Status s = area.replace(bdin_field, Value(group.equivalent)); !s) return s;
  }
  return {};
}

}  // namespace lb::entry
