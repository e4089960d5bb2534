#include "reports/proposal_fields.h"

#include <string>

#include "runtime/table/dbf_codec.h"

namespace lb::reports {
namespace {

constexpr std::string_view kBlanks = "                                                                ";

}  // namespace

ProposalFields::ProposalFields(Runtime& rt) : area_(rt.tables.area()) {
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
      {"ORCAMENTO", table::FieldType::Character, &orcamento_},
      {"NORDEM", table::FieldType::Character, &nordem_},
      {"COMPOSICAO", table::FieldType::Character, &composicao_},
      {"UNIDADE", table::FieldType::Character, &unidade_},
      {"QUANTIDADE", table::FieldType::Numeric, &quantidade_},
      {"VALOR", table::FieldType::Numeric, &valor_},
      {"BDIN", table::FieldType::Numeric, &bdin_},
  };
  for (const Wanted& w : wanted) {
    *w.index = t.field_index(w.name);
    if (*w.index < 0 || t.fields()[static_cast<size_t>(*w.index)].type != w.type) {
      const char* what =
          *w.index < 0 ? "the proposal file has no field " : "the proposal file has a field of another type: ";
      rt.raise(make_error(ErrorKind::Corrupt, "RELATORIO", area_.alias(), std::string(what) + w.name, false, true));
      ok_ = false;
      return;
    }
  }
}

std::string_view ProposalFields::text(int field) const {
  const table::DbfTable& t = area_.table();
  if (area_.eof()) {
    const size_t width = static_cast<size_t>(t.fields()[static_cast<size_t>(field)].width);
    if (width <= kBlanks.size()) return kBlanks.substr(0, width);
    static const std::string wide(4096, ' ');
    return std::string_view(wide).substr(0, width < wide.size() ? width : wide.size());
  }
  return t.field_bytes(area_.recno(), field);
}

double ProposalFields::number(int field) {
  if (area_.eof()) return 0;
  const std::string_view bytes = area_.table().field_bytes(area_.recno(), field);
  double v = 0;
  const bool readable = table::dbf::parse_number(bytes, v);
  const bool overflow = readable && bytes.find('*') != std::string_view::npos;
  if (readable && !overflow) return v;
  if (unreadable_++ == 0) first_unreadable_ = area_.recno();
  return 0;
}

std::string unreadable_notice(const ProposalFields& fields) {
  if (fields.unreadable() == 0) return {};
  return std::to_string(fields.unreadable()) + " campo(s) sem numero contado(s) como 0 (registro " +
         std::to_string(fields.first_unreadable_record()) + ")";
}

}  // namespace lb::reports
