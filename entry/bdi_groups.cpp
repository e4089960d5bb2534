#include "entry/bdi_groups.h"

#include <optional>
#include <string_view>

#include "entry/field_number.h"
#include "runtime/table/dbf_codec.h"

namespace lb::entry {
namespace {

// A numeric field of the current record; nothing when it holds no number
// (stray characters, or the asterisks of a value that did not fit). The
// last text read is remembered: a proposal holds few distinct rates.
class FieldNumbers {
 public:
  FieldNumbers(const table::WorkArea& area, int field) : area_(area), field_(field) {}
  std::optional<double> get() {
    const std::string_view bytes = area_.table().field_bytes(area_.recno(), field_);
    if (bytes != last_) {
      last_.assign(bytes);
      value_ = number_in_field(bytes);
    }
    return value_;
  }

 private:
  const table::WorkArea& area_;
  int field_;
  std::string last_ = std::string(1, '\0');  // no field holds this: the first read parses
  std::optional<double> value_;
};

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
  FieldNumbers bdi_numbers(area, bdi_field), bdin_numbers(area, bdin_field);
  // BDINV is read only where a group takes it.
  auto fill = [&](BdiGroup& group, double BDIV) {
    std::optional<double> BDINV = bdin_numbers.get();
    if (!BDINV) damaged.note(area.recno(), "BDIN");
    group.filled = true;
    group.rate = Number{BDIV, bdi.width, bdi.decimals};
    group.equivalent = Number{BDINV.value_or(0), bdin.width, bdin.decimals};
  };
  for (area.go_top(); !area.eof(); area.skip(1)) {
    const std::optional<double> BDIV = bdi_numbers.get();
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
  const table::DbfTable& t = area.table();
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
  FieldNumbers bdi_numbers(area, bdi_field);
  for (area.go_top(); !area.eof(); area.skip(1)) {
    const std::optional<double> BDI = bdi_numbers.get();
    if (!BDI) continue;
    int match = -1;
    for (int k = 0; k < 3; ++k)
      if (groups[static_cast<size_t>(k)].filled && *BDI == groups[static_cast<size_t>(k)].rate.value) match = k;
    if (match < 0) continue;
    const std::string& wanted = bytes[static_cast<size_t>(match)];
    if (t.field_bytes(area.recno(), bdin_field) == wanted) continue;
    if (Status s = area.replace_encoded(bdin_field, wanted); !s) return s;
  }
  return {};
}

}  // namespace lb::entry
