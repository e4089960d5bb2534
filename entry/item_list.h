// The item list of price entry: where it starts for a typed composition, how
// many entries it holds, and their texts and record numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace lb::entry {

// Its size limit.
inline constexpr int kMaxItems = 4000;

struct ItemList {
  uint32_t NUMREC = 0;          // record the list starts at; 0: the first in indice order
  int FINAL = 0;                // number of entries
  std::vector<std::string> M1;  // ORCAMENTO + " " + COMPOSICAO of each entry
  std::vector<uint32_t> M2;     // the entry's record number
};

// True when the composition is 13 blanks (or empty): no composition typed.
bool blank_composition(const std::string& DESCRELEMV);

// With `indice` built and controlling: soft-seeks DESCRELEMV (trailing blanks
// removed) in `compi`, takes NUMREC from the record reached (the record count
// plus one at end of file), makes `indice` controlling again and collects
// FINAL = min(4000, LASTREC() - NUMREC + 1) entries from NUMREC (from the
// first record when no composition is typed) in indice order, wrapping from
// the last record to the first. FINAL counts record numbers, deleted records
// included, so entries repeat after the wrap. Soft seek is on only for the
// seek. An index that cannot be opened leaves the list empty.
ItemList build_item_list(Runtime& rt, const std::string& DESCRELEMV);

}  // namespace lb::entry
