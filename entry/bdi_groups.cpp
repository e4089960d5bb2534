#include "entry/bdi_groups.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/platform/parallel_scan.h"
#include "runtime/table/dbf_codec.h"

namespace lb::entry {
namespace {

// A numeric field of a record; nothing when it holds no number (stray
// characters, or the asterisks of a value that did not fit). The last text
// read is remembered: a proposal holds few distinct rates.
class FieldNumbers {
 public:
  FieldNumbers(const table::DbfTable& table, int field) : table_(table), field_(field) {}
  std::optional<double> get(uint32_t recno) {
    const std::string_view bytes = table_.field_bytes(recno, field_);
    if (bytes != last_) {
      last_.assign(bytes);
      value_ = table::dbf::number_in_field(bytes);
    }
    return value_;
  }

 private:
  const table::DbfTable& table_;
  int field_;
  std::string last_ = std::string(1, '\0');  // no field holds this: the first read parses
  std::optional<double> value_;
};

// Below this many records per part the scan is not split.
constexpr uint32_t kRecordsPerPart = 65536;
constexpr unsigned kMaxParts = 4;

// What a run of records holds for the groups: the first record of each of
// its first three distinct readable rates, in record order, and its records
// whose rate holds no number. Only such first records can fill a group, and
// the first three distinct rates of the file are among those of its parts.
struct RatesSeen {
  struct First {
    double rate;
    uint32_t recno;
  };
  std::vector<First> first;
  DamagedNumbers damaged;
};

RatesSeen scan_rates(const table::DbfTable& table, int bdi_field, bool skip_deleted, uint32_t from, uint32_t to) {
  RatesSeen seen;
  FieldNumbers rates(table, bdi_field);
  for (uint32_t r = from; r <= to; ++r) {
    if (skip_deleted && table.deleted(r)) continue;
    const std::optional<double> rate = rates.get(r);
    if (!rate) {
      seen.damaged.note(r, "BDI");
    } else if (seen.first.size() < 3 && std::none_of(seen.first.begin(), seen.first.end(),
                                                     [&](const RatesSeen::First& f) { return f.rate == *rate; })) {
      seen.first.push_back({*rate, r});
    }
  }
  return seen;
}

}  // namespace

void DamagedNumbers::note(uint32_t recno, const char* field) {
  if (count++ == 0) {
    first_recno = recno;
    first_field = field;
  }
}

void DamagedNumbers::add(const DamagedNumbers& other) {
  if (other.count == 0) return;
  if (count == 0 || other.first_recno < first_recno) {
    first_recno = other.first_recno;
    first_field = other.first_field;
  }
  count += other.count;
}

BdiGroups collect_bdi_groups(const table::WorkArea& area, int bdi_field, int bdin_field, bool skip_deleted,
                             DamagedNumbers& damaged) {
  BdiGroups g;
  if (!area.used()) return g;
  const table::DbfTable& t = area.table();
  const uint32_t n = t.record_count();
  const std::vector<RatesSeen> seen = platform::scan_records(
      n, platform::parts_for(n, kRecordsPerPart, kMaxParts),
      [&](uint32_t from, uint32_t to) { return scan_rates(t, bdi_field, skip_deleted, from, to); });

  const table::DbfField& bdi = t.fields()[static_cast<size_t>(bdi_field)];
  const table::DbfField& bdin = t.fields()[static_cast<size_t>(bdin_field)];
  DamagedNumbers unreadable_bdin;
  // BDINV is read only where a group takes it.
  auto fill = [&](BdiGroup& group, double BDIV, uint32_t recno) {
    std::optional<double> BDINV = table::dbf::number_in_field(t.field_bytes(recno, bdin_field));
    if (!BDINV) unreadable_bdin.note(recno, "BDIN");
    group.filled = true;
    group.rate = Number{BDIV, bdi.width, bdi.decimals};
    group.equivalent = Number{BDINV.value_or(0), bdin.width, bdin.decimals};
  };
  // The fill rule, on the records that can fill a group, in record order.
  for (const RatesSeen& part : seen) {
    for (const RatesSeen::First& f : part.first) {
      if (!g[0].filled) {
        fill(g[0], f.rate, f.recno);
      } else if (!g[1].filled && f.rate != g[0].rate.value) {
        fill(g[1], f.rate, f.recno);
      }
      if (!g[2].filled && f.rate != g[0].rate.value && f.rate != g[1].rate.value) fill(g[2], f.rate, f.recno);
    }
    damaged.add(part.damaged);
  }
  damaged.add(unreadable_bdin);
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
      e.allow(Allowed::Default);
      return e;
    }
    bytes[k] = *encoded;
  }
  // One bulk write, announced by its redo record, so that a kill or a power
  // cut in the middle of it is finished by the next open.
  std::vector<double> rates;
  std::vector<std::string> values;
  for (size_t k = 0; k < groups.size(); ++k) {
    if (!groups[k].filled) continue;
    rates.push_back(groups[k].rate.value);
    values.push_back(bytes[k]);
  }
  if (rates.empty()) return {};
  return area.bulk_write(table::BulkWrite::by_number(bdin_field, bdi_field, std::move(rates), std::move(values), true));
}

}  // namespace lb::entry
