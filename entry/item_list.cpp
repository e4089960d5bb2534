/*
 * Finds the start under one index and collects under the other, both on the current work area,
 * whose position is moved. The record number carries the place across the switch. If the second
 * switch fails, NUMREC may already be set while FINAL is 0 and both vectors are empty.
 */
#include "entry/item_list.h"

#include <algorithm>

#include "data/proposal.h"
#include "runtime/text/format.h"

namespace lb::entry {

bool blank_composition(const std::string& DESCRELEMV) {
  return DESCRELEMV.find_first_not_of(' ') == std::string::npos;
}

ItemList build_item_list(Runtime& rt, const std::string& DESCRELEMV) {
  ItemList list;
  table::WorkArea& area = rt.tables.area();
  rt.settings.softseek = true;
  if (!data::switch_index(rt, data::kCompiName).ok()) {
    rt.settings.softseek = false;
    return list;
  }
  (void)area.seek(text::trim(DESCRELEMV));  // found or not, the record reached is what counts
  const bool typed = !blank_composition(DESCRELEMV);
  if (typed) list.NUMREC = area.recno();
  rt.settings.softseek = false;
  if (!data::switch_index(rt, data::kIndiceName).ok()) return list;

  const int64_t LASTREC = area.lastrec();
  list.FINAL = kMaxItems;
  if (typed) area.go_to(list.NUMREC);
  // With 10000 records and NUMREC 9000, FINAL is 1001; at end of file NUMREC is 10001 and FINAL 0.
  // With nothing typed NUMREC is 0, so a table of 10 records gives 11 entries.
  if (LASTREC - static_cast<int64_t>(list.NUMREC) < kMaxItems)
    list.FINAL = static_cast<int>(std::max<int64_t>(LASTREC - static_cast<int64_t>(list.NUMREC) + 1, 0));

  const table::DbfTable& t = area.table();
  const int orcamento = t.field_index("ORCAMENTO"), composicao = t.field_index("COMPOSICAO");
  auto field_text = [&](int field) {
    if (field < 0) return std::string();
    // An empty table with nothing typed still gets one entry, made of these blanks.
    if (area.eof()) return std::string(static_cast<size_t>(t.fields()[static_cast<size_t>(field)].width), ' ');
    return std::string(t.field_bytes(area.recno(), field));
  };
  list.M1.reserve(static_cast<size_t>(list.FINAL));
  list.M2.reserve(static_cast<size_t>(list.FINAL));
  for (int I = 1; I <= list.FINAL; ++I) {
    const std::string PESQUISA = field_text(orcamento) + " " + field_text(composicao);
    list.M1.push_back(PESQUISA);
    list.M2.push_back(area.recno());
    area.skip(1);
    if (area.eof()) area.go_top();
  }
  return list;
}

}  // namespace lb::entry
