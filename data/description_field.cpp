/*
 * Walks the fields in table order and tries each character field's name against a short prefix
 * list, so field order, not prefix order, decides between several matches.
 */
#include "data/description_field.h"

#include <string_view>

#include "runtime/core/ascii.h"

namespace lb::data {

namespace {

// DESCRICAO starts with DESCRIC, so the shorter prefix covers it.
constexpr std::string_view kPrefixes[] = {"DESCRIC", "DISCRIMINA", "ESPECIFIC"};

bool starts_with_ignoring_case(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && equal_ignoring_case(name.substr(0, prefix.size()), prefix);
}

}  // namespace

int description_field(const std::vector<table::DbfField>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    // Skipped before the name is looked at, so a memo DESCRICAO doesn't end the search.
    if (fields[i].type != table::FieldType::Character) continue;
    for (std::string_view p : kPrefixes)
      if (starts_with_ignoring_case(fields[i].name, p)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace lb::data
