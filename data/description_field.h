// Which field of a proposal holds each line's description. Agencies name it
// in several ways; the first character field (in the table's field order)
// whose name is, or starts with, DESCRICAO, DESCRIC, DISCRIMINA or
// ESPECIFIC, without regard to letter case, is the one.
#pragma once

#include <vector>

#include "runtime/table/dbf_field.h"

namespace lb::data {

// 0-based index of the description field in `fields`, or -1 when there is
// none (a numeric, date, logical or memo field of such a name does not count).
int description_field(const std::vector<table::DbfField>& fields);

}  // namespace lb::data
