// The money sums of the preview, taken in record order over the visible
// lines by several threads at once: sums in whole cents do not depend on the
// order of the additions, so they equal the sums in index order.
#pragma once

#include <cstdint>
#include <vector>

#include "reports/cent_sum.h"
#include "reports/proposal_fields.h"
#include "runtime/table/dbf_table.h"

namespace lb::reports {

// The BDI amounts of the lines of one contractor's rate, and the line of
// that rate that comes first in the report's index order.
struct RateSum {
  double rate = 0;
  CentSum bdi;
  uint32_t first_record = 0;
};

struct PreviewSums {
  CentSum sem_bdi;  // totals without BDI of every visible line
  CentSum bdi;      // BDI amounts of every visible line
  // The BDI amounts per distinct rate, for up to kTrackedRates rates (or for
  // the rates asked for); `untracked` when a line had a rate left out.
  std::vector<RateSum> rates;
  bool untracked = false;
  Unreadable unreadable;

  // The BDI amounts of the lines of `rate`; 0 when the rate is not tracked.
  double bdi_of(double rate) const;
};

// Whether record `a` comes before record `b` in the report's index order
// (orcamento+nordem+composicao compared byte by byte, equal keys in record
// order).
bool before_in_index(const table::DbfTable& table, const FieldSet& fields, uint32_t a, uint32_t b);

inline constexpr size_t kTrackedRates = 64;

// One of the preview's three BDI groups: its rate once a record has filled it.
struct BdiGroup {
  double BDINV = 0;
  int CONTBDI = 0;
};

// The three tests of one record's rate, each on its own: a group is filled by
// the first rate that differs from the rates of the groups before it.
void take_rate(BdiGroup g[3], double BDIN);

// Sums records 1..record_count() of `table`, passing over deleted records
// when `skip_deleted`. With `only` non-empty, only those rates are tracked.
// The table is only read, so the scan may run while an index is built.
PreviewSums scan_preview(const table::DbfTable& table, const FieldSet& fields, bool skip_deleted,
                         const std::vector<double>& only = {});

}  // namespace lb::reports
