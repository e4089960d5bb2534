// The number a numeric field's bytes hold, for price entry: a field of stray
// characters, or the asterisks of a value that did not fit, holds none.
#pragma once

#include <optional>
#include <string_view>

#include "runtime/table/dbf_codec.h"

namespace lb::entry {

// The value of a numeric field's text (blanks are 0); nothing when it holds
// no number.
inline std::optional<double> number_in_field(std::string_view bytes) {
  double v = 0;
  if (!table::dbf::parse_number(bytes, v) || bytes.find('*') != std::string_view::npos) return std::nullopt;
  return v;
}

}  // namespace lb::entry
