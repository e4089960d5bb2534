/*
 * Adds up the amounts and the BDI per rate straight from the table's records. Ranges of records
 * are summed apart, each into sums of its own, and merged afterwards, so the scan changes no
 * shared state. Records are met in file order, so each rate also keeps its earliest record in
 * index order. take_rate stands apart from the scan and works on groups its caller keeps.
 */
#include "reports/preview_scan.h"

#include <algorithm>

#include "data/money.h"
#include "runtime/platform/parallel_scan.h"
#include "runtime/table/dbf_codec.h"

namespace lb::reports {
namespace {

// Below this many records one thread does it all.
constexpr uint32_t kRecordsPerThread = 65536;
constexpr unsigned kMaxThreads = 4;

// Notes record r as a line of `rs`, keeping the one first in index order.
void note_first(const table::DbfTable& table, const FieldSet& f, RateSum& rs, uint32_t r) {
  // 0 means no record yet, as for a rate listed in `only` that no line has used.
  if (rs.first_record == 0 || before_in_index(table, f, r, rs.first_record)) rs.first_record = r;
}

PreviewSums scan_range(const table::DbfTable& table, const FieldSet& f, bool skip_deleted,
                       const std::vector<double>& only, uint32_t first, uint32_t last) {
  PreviewSums s;
  if (!only.empty()) {
    // Entered before the scan, so a wanted rate has its place even if this range never meets it.
    for (double rate : only) s.rates.push_back({rate, {}});
  }
  auto number = [&](uint32_t recno, int field) {
    double v = 0;
    if (!table::dbf::parse_number(table.field_bytes(recno, field), v)) s.unreadable.note(recno);
    return v;
  };
  for (uint32_t r = first; r <= last; ++r) {
    if (skip_deleted && table.deleted(r)) continue;
    const double BDIN = number(r, f.bdin);
    const data::LineTotal line = data::line_total(number(r, f.valor), number(r, f.quantidade), BDIN);
    s.sem_bdi.add(line.sem_bdi);
    s.bdi.add(line.bdi);
    auto it = std::find_if(s.rates.begin(), s.rates.end(), [&](const RateSum& rs) { return rs.rate == BDIN; });
    if (it != s.rates.end()) {
      it->bdi.add(line.bdi);
      note_first(table, f, *it, r);
    } else if (only.empty() && s.rates.size() < kTrackedRates) {
      s.rates.push_back({BDIN, {}, r});
      s.rates.back().bdi.add(line.bdi);
    } else {
      // The line is already in the overall sums; only its share by rate is missing.
      s.untracked = true;
    }
  }
  return s;
}

void merge(const table::DbfTable& table, const FieldSet& f, PreviewSums& into, const PreviewSums& part) {
  into.sem_bdi.add(part.sem_bdi);
  into.bdi.add(part.bdi);
  into.unreadable.add(part.unreadable);
  into.untracked = into.untracked || part.untracked;
  for (const RateSum& rs : part.rates) {
    auto it = std::find_if(into.rates.begin(), into.rates.end(), [&](const RateSum& x) { return x.rate == rs.rate; });
    if (it != into.rates.end()) {
      it->bdi.add(rs.bdi);
      if (rs.first_record != 0) note_first(table, f, *it, rs.first_record);
    } else if (into.rates.size() < kTrackedRates) {
      into.rates.push_back(rs);
    } else {
      into.untracked = true;
    }
  }
}

}  // namespace

// Compares the stored bytes field by field; the record number settles a tie. Within one orcamento,
// record 5 with nordem 0002 comes before record 3 with 0010.
bool before_in_index(const table::DbfTable& table, const FieldSet& f, uint32_t a, uint32_t b) {
  for (int field : {f.orcamento, f.nordem, f.composicao}) {
    const int c = table.field_bytes(a, field).compare(table.field_bytes(b, field));
    if (c != 0) return c < 0;
  }
  return a < b;
}

// Call it in listing order: the first three different rates take the groups. After 10, 10, 20 and
// 0 they hold 10, 20 and 0, and a later 30 changes nothing. CONTBDI marks a group as taken, so 0
// can be a rate.
void take_rate(BdiGroup g[3], double BDIN) {
  if (g[0].CONTBDI == 0) {
    g[0].CONTBDI = 1;
    g[0].BDINV = BDIN;
  }
  if (g[1].CONTBDI == 0 && g[0].BDINV != BDIN) {
    g[1].CONTBDI = 1;
    g[1].BDINV = BDIN;
  }
  if (g[2].CONTBDI == 0 && g[0].BDINV != BDIN && g[1].BDINV != BDIN) {
    g[2].CONTBDI = 1;
    g[2].BDINV = BDIN;
  }
}

// 0 is also the answer for a rate that was not tracked; `untracked` tells whether there were such
// rates.
double PreviewSums::bdi_of(double rate) const {
  for (const RateSum& rs : rates) {
    if (rs.rate == rate) return rs.bdi.value();
  }
  return 0;
}

PreviewSums scan_preview(const table::DbfTable& table, const FieldSet& fields, bool skip_deleted,
                         const std::vector<double>& only) {
  const uint32_t n = table.record_count();
  std::vector<PreviewSums> parts = platform::scan_records(
      n, platform::parts_for(n, kRecordsPerThread, kMaxThreads),
      [&](uint32_t first, uint32_t last) { return scan_range(table, fields, skip_deleted, only, first, last); });
  PreviewSums sums = std::move(parts[0]);
  for (size_t p = 1; p < parts.size(); ++p) merge(table, fields, sums, parts[p]);
  if (!only.empty()) {
    // Every part tracked the same rates in the same order.
    sums.untracked = false;
  }
  return sums;
}

}  // namespace lb::reports
