// The BDI groups of price entry: the first three distinct agency rates in
// record order, each with the contractor's rate stored on its first record,
// and the rewrite of BDIN by group.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/core/value.h"
#include "runtime/table/work_area.h"

namespace lb::entry {

struct BdiGroup {
  bool filled = false;          // CONTBDIk: a record filled the group
  Number rate{0, 10, 0};        // BDIkV: the agency rate, with BDI's width and decimals
  Number equivalent{0, 10, 0};  // BDINkV: the contractor's rate offered in its place
};

using BdiGroups = std::array<BdiGroup, 3>;

// Records of a scan whose numeric field held no number.
struct DamagedNumbers {
  uint32_t count = 0;
  uint32_t first_recno = 0;
  std::string first_field;
  void note(uint32_t recno, const char* field);
  // Counts `other` in; the first is the one of the lower record number.
  void add(const DamagedNumbers& other);
};

// Fills the groups from the records in record order (deleted ones passed
// over when `skip_deleted`): a record fills group 1 while it is empty;
// otherwise group 2 while it is empty when its BDI differs from group 1's
// rate; then group 3 while it is empty when its BDI differs from the rates of
// groups 1 and 2. A record whose BDI holds no number takes part in no group
// and is counted in `damaged`; so is a BDIN that holds no number where a
// group takes it, which then offers 0. A large table is scanned in parts on
// several threads; the record pointer does not move.
BdiGroups collect_bdi_groups(const table::WorkArea& area, int bdi_field, int bdin_field, bool skip_deleted,
                             DamagedNumbers& damaged);

// Rewrites BDIN on every visible record whose BDI equals the rate of a filled
// group, with that group's equivalent; groups are compared in order and a
// later match wins. A group no record filled takes part in no rewrite, so
// records of rate 0 keep their BDIN unless a filled group has rate 0.
// Records whose BDI holds no number are left alone. A BDIN that already holds
// the equivalent's bytes is not written again, so a rewrite stopped by a
// write error goes on where it stopped when called again. Each equivalent is checked
// against the field first: when one does not fit, nothing is written. The
// rewrite is one bulk write (WorkArea::bulk_write): its redo record is on
// the disk before the first byte, and goes at the next commit.
Status rewrite_bdin(table::WorkArea& area, int bdi_field, int bdin_field, const BdiGroups& groups);

}  // namespace lb::entry
