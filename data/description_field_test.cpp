/*
 * Runs description_field over a table of field lists, each with the index it must return, from
 * accepted names and letter case to wrong types and near misses.
 */
#include "data/description_field.h"

#include <gtest/gtest.h>

#include <string>

namespace lb::data {
namespace {

using table::DbfField;
using table::FieldType;

// Sets only name and type, the two members description_field reads.
DbfField field(std::string name, FieldType type = FieldType::Character) {
  DbfField f;
  f.name = std::move(name);
  f.type = type;
  return f;
}

TEST(DescriptionField, FirstCharacterFieldOfANameThatCounts) {
  const DbfField orcamento = field("ORCAMENTO"), composicao = field("COMPOSICAO"),
                 valor = field("VALOR", FieldType::Numeric);
  struct Case {
    const char* what;
    std::vector<DbfField> fields;
    int index;
  };
  // With two candidates the index shows which won: ESPECIFIC at 0 beats DESCRICAO at 1, although
  // DESCRIC comes first in the prefix list. The "too short" names each stop before a prefix is
  // complete.
  const Case cases[] = {
      {"none", {orcamento, composicao, valor}, -1},
      {"no fields", {}, -1},
      {"DESCRICAO", {orcamento, field("DESCRICAO"), valor}, 1},
      {"DESCRIC", {field("DESCRIC")}, 0},
      {"DISCRIMINA", {valor, field("DISCRIMINA")}, 1},
      {"ESPECIFIC", {field("ESPECIFIC")}, 0},
      {"longer name", {orcamento, field("DESCRICAO1")}, 1},
      {"DISCRIMINACAO", {field("DISCRIMINACAO")}, 0},
      {"lower case", {orcamento, field("descricao")}, 1},
      {"mixed case", {field("Especific")}, 0},
      {"numeric of that name", {field("DESCRICAO", FieldType::Numeric)}, -1},
      {"memo of that name", {field("DESCRICAO", FieldType::Memo), field("ESPECIFIC")}, 1},
      {"date and logical", {field("DESCRIC", FieldType::Date), field("DISCRIMINA", FieldType::Logical)}, -1},
      {"first in field order", {field("ESPECIFIC"), field("DESCRICAO")}, 0},
      {"too short", {field("DESCRI"), field("DISCRIM"), field("ESPECIFI")}, -1},
      {"prefix inside the name", {field("XDESCRICAO")}, -1},
  };
  // EXPECT_EQ lets later cases run after a failure, and c.what names the one that failed.
  for (const auto& c : cases) EXPECT_EQ(description_field(c.fields), c.index) << c.what;
}

}  // namespace
}  // namespace lb::data
