/*
 * Resolves the fields the reports read to positions once, then reads stored bytes through those
 * positions, at the work area's current record or at a given one. Numeric reads all end in
 * number_at, which tallies bytes that hold no number; unreadable_notice words that tally for the
 * user. The accessors need ok() to be true, since a failed constructor can leave positions at -1.
 */
#include "reports/proposal_fields.h"

#include <algorithm>

#include "runtime/table/dbf_codec.h"

namespace lb::reports {

ProposalFields::ProposalFields(Runtime& rt, std::string_view operation) : area_(rt.tables.area()) {
  if (!area_.used()) {
    ok_ = false;
    return;
  }
  const table::DbfTable& t = area_.table();
  struct Wanted {
    const char* name;
    table::FieldType type;
    int* index;
  };
  const Wanted wanted[] = {
      {"ORCAMENTO", table::FieldType::Character, &fields_.orcamento},
      {"NORDEM", table::FieldType::Character, &fields_.nordem},
      {"COMPOSICAO", table::FieldType::Character, &fields_.composicao},
      {"UNIDADE", table::FieldType::Character, &fields_.unidade},
      {"QUANTIDADE", table::FieldType::Numeric, &fields_.quantidade},
      {"VALOR", table::FieldType::Numeric, &fields_.valor},
      {"BDIN", table::FieldType::Numeric, &fields_.bdin},
  };
  size_t widest = 0;
  for (const Wanted& w : wanted) {
    *w.index = t.field_index(w.name);
    // The sign is tested first: -1 cast to size_t would index far outside the field list.
    if (*w.index < 0 || t.fields()[static_cast<size_t>(*w.index)].type != w.type) {
      const std::string what =
          *w.index < 0 ? "the proposal file has no field " : "the proposal file has a field of another type: ";
      Error e = make_error(ErrorKind::Corrupt, std::string(operation), t.path(), what + w.name, Allowed::Default);
      e.field = w.name;
      rt.raise(e);
      ok_ = false;
      return;
    }
    widest = std::max(widest, static_cast<size_t>(t.fields()[static_cast<size_t>(*w.index)].width));
  }
  blanks_.assign(widest, ' ');
}

std::string_view ProposalFields::text(int field) const {
  const table::DbfTable& t = area_.table();
  // The view points into blanks_, cut to the field's own width, so it lasts only as long as this
  // object.
  if (area_.eof())
    return std::string_view(blanks_).substr(0, static_cast<size_t>(t.fields()[static_cast<size_t>(field)].width));
  return t.field_bytes(area_.recno(), field);
}

double ProposalFields::number(int field) {
  // End of file gives 0 without a note in the tally.
  return area_.eof() ? 0 : number_at(area_.recno(), field, unreadable_);
}

double ProposalFields::number_at(uint32_t recno, int field, Unreadable& unreadable) const {
  double v = 0;
  if (table::dbf::parse_number(area_.table().field_bytes(recno, field), v)) return v;
  unreadable.note(recno);
  return 0;
}

std::string unreadable_notice(const Unreadable& unreadable) {
  // The count is of fields, not records: two bad fields in record 7 give "2 campo(s)" and
  // "registro 7".
  if (unreadable.count == 0) return {};
  return std::to_string(unreadable.count) + " campo(s) sem número contado(s) como 0 (registro " +
         std::to_string(unreadable.first_record) + ")";
}

}  // namespace lb::reports
