/*
 * Shows, beside the item list, the description, unit, quantity, price and composition line count
 * of one record, and finds list entries by typed code. A panel looks up its field numbers once
 * from the table in the current work area, so that table must still be current when a record is
 * drawn. Drawing wraps the description, formats the amounts and takes the line count from the
 * compi index through a cache keyed by composition. Text is turned into one char32_t per character
 * before it is padded or cut.
 */
#include "entry/item_panel.h"

#include <algorithm>

#include "data/description_field.h"
#include "data/proposal.h"
#include "runtime/text/code_pages.h"
#include "runtime/text/format.h"

namespace lb::entry {
namespace {

// Cuts as well as fills. It works on characters, not UTF-8 bytes: "Preço: " is 7 cells but 8
// bytes, and padding by bytes would shift the next column.
std::u32string padded(std::u32string s, size_t width) {
  s.resize(width, U' ');
  return s;
}

// A numeric field's value shown with an "@E" template, blanks around it dropped.
std::string amount(const table::DbfTable& t, uint32_t recno, int field, double& value) {
  // A missing field gives empty text and 0, which draw shows as "sem preço" for the price.
  value = 0;
  if (field < 0) return {};
  const table::DbfField& f = t.fields()[static_cast<size_t>(field)];
  (void)t.read_number(recno, field, value);
  return text::alltrim(text::transform(Value(Number{value, 19, f.decimals}), "@E #,###,###,###,###.##"));
}

}  // namespace

// Splits at blanks and drops text beyond `rows`. Widths count bytes, which match cells because the
// text is still in a single-byte code page.
std::vector<std::string> wrap_text(std::string_view text, int width, int rows) {
  std::vector<std::string> out;
  // A width of at least 1 makes each turn consume text, so the loop ends.
  const size_t w = static_cast<size_t>(std::max(width, 1));
  size_t end = text.find_last_not_of(' ');
  text = end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
  while (!text.empty() && static_cast<int>(out.size()) < rows) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    if (text.size() <= w) {
      out.emplace_back(text);
      break;
    }
    // With width 5, "AB CDE FG" has its last blank within reach at 2, giving "AB", then "CDE"; a
    // word longer than the width is split at the width.
    size_t cut = text.rfind(' ', w);  // a blank at w ends a row that fits
    if (cut == std::string_view::npos || cut == 0) cut = w;
    out.emplace_back(text.substr(0, std::min(cut, w)));
    while (!out.back().empty() && out.back().back() == ' ') out.back().pop_back();
    text.remove_prefix(cut);
  }
  return out;
}

// Null when no table is in use or it has no description field. The other fields may be missing:
// their number stays negative and draw copes with it.
std::unique_ptr<ItemPanel> ItemPanel::make(Runtime& rt) {
  const table::WorkArea& area = rt.tables.area();
  if (!area.used()) return nullptr;
  const table::DbfTable& t = area.table();
  const int description = data::description_field(t.fields());
  if (description < 0) return nullptr;
  std::unique_ptr<ItemPanel> p(new ItemPanel(rt));
  p->description_ = description;
  p->composicao_ = t.field_index("COMPOSICAO");
  p->unidade_ = t.field_index("UNIDADE");
  p->quantidade_ = t.field_index("QUANTIDADE");
  p->valor_ = t.field_index("VALOR");
  return p;
}

int ItemPanel::lines_of(std::string_view composicao) const {
  const std::string key(composicao);
  if (auto it = lines_.find(key); it != lines_.end()) return it->second;
  const table::WorkArea& area = rt_.tables.area();
  const table::DbfTable& t = area.table();
  int lines = 0;
  // compi's key begins with the composition: its entries stand together.
  if (const table::NtxIndex* compi = area.held_index(data::kCompiName);
      compi && static_cast<size_t>(compi->key_size()) >= key.size()) {
    const bool hide_deleted = rt_.settings.deleted;
    for (size_t pos = compi->lower_bound(key);
         pos < compi->size() && compi->compare_key(pos, key.data(), key.size()) == 0; ++pos)
      if (!hide_deleted || !t.deleted(compi->recno(pos))) ++lines;
  }
  lines_.emplace(key, lines);
  return lines;
}

void ItemPanel::draw_frame(Runtime& rt) const {
  rt.console.clear(kPanelTop, kPanelLeft, kPanelBottom, kPanelRight);
  rt.console.box(kPanelTop, kPanelLeft, kPanelBottom, kPanelRight, 1);
}

void ItemPanel::draw(Runtime& rt, uint32_t recno) const {
  const table::DbfTable& t = rt.tables.area().table();
  // An invalid record number still writes blank rows, which wipes the record shown before.
  const bool real = recno >= 1 && recno <= t.record_count();
  const size_t w = static_cast<size_t>(kPanelWidth);
  std::vector<std::u32string> rows(static_cast<size_t>(kDescriptionRows) + 2);
  if (real) {
    std::vector<std::string> d = wrap_text(t.field_bytes(recno, description_), kPanelWidth, kDescriptionRows);
    for (size_t i = 0; i < d.size(); ++i) rows[i] = cp437_cells(d[i]);
    double quantity = 0, price = 0;
    const std::string unit = unidade_ >= 0 ? text::alltrim(t.field_bytes(recno, unidade_)) : std::string();
    const std::string shown_quantity = amount(t, recno, quantidade_, quantity);
    const std::string shown_price = amount(t, recno, valor_, price);
    const int lines = composicao_ >= 0 ? lines_of(t.field_bytes(recno, composicao_)) : 0;
    // Rows 4 and 5 follow the description only if kDescriptionRows is 4. The left part is held to
    // 20 cells, so a unit shows at most 11 characters after its label.
    rows[4] = padded(screen_text("Unidade: ") + cp437_cells(unit), 20) + screen_text("Quantidade: ") +
              cp437_cells(shown_quantity);
    rows[5] = padded(screen_text("Preço: ") + (price == 0 ? screen_text("sem preço") : cp437_cells(shown_price)), 20) +
              screen_text("Linhas da composição: " + std::to_string(lines));
  }
  for (size_t i = 0; i < rows.size(); ++i)
    rt.console.say(kPanelTop + 1 + static_cast<int>(i), kPanelLeft + 1, padded(rows[i], w).substr(0, w));
}

void show_note(Runtime& rt, std::u32string_view cells) {
  constexpr int kCol = 30, kWidth = 48;
  if (cells.empty()) {
    rt.console.box(20, kCol, 20, kCol + kWidth - 1, console::kFrameShade);
    return;
  }
  // A note of 10 cells fills columns 30 to 39 and the shade is put back over 40 to 77, removing
  // the tail of a longer earlier note.
  std::u32string row(cells.substr(0, kWidth));
  rt.console.say(20, kCol, row);
  if (row.size() < static_cast<size_t>(kWidth))
    rt.console.box(20, kCol + static_cast<int>(row.size()), 20, kCol + kWidth - 1, console::kFrameShade);
}

std::u32string screen_text(std::string_view utf8) {
  return text::utf8_chars(utf8);
}

std::u32string cp437_cells(std::string_view bytes) {
  return text::to_chars(bytes, text::TextEncoding::Cp437);
}

// Drops the template's unfilled tail: "12.3  .    - " becomes "12.3", so the separators take no
// part in the search.
std::string typed_code(std::string_view typed) {
  size_t end = typed.size();
  while (end > 0 && (typed[end - 1] == ' ' || typed[end - 1] == '.' || typed[end - 1] == '-')) --end;
  return std::string(typed.substr(0, end));
}

// Returns a position counted from 1, or 0 when no code reaches the typed one. Typed "12.3" among
// 12.250, 13.000 and 12.310 gives the position of 12.310; typed "12.4" gives that of 13.000.
int find_composition(const table::WorkArea& area, const ItemList& list, std::string_view typed) {
  const size_t last = typed.find_last_not_of(' ');
  const std::string_view want = last == std::string_view::npos ? std::string_view() : typed.substr(0, last + 1);
  const table::DbfTable& t = area.table();
  const int composicao = area.used() ? t.field_index("COMPOSICAO") : -1;
  if (composicao < 0) return 0;
  const std::string blank(static_cast<size_t>(t.fields()[static_cast<size_t>(composicao)].width), ' ');
  int best = 0;
  std::string_view best_code;
  // The whole list is searched because it can wrap from the last record to the first, so its codes
  // need not ascend.
  for (size_t i = 0; i < list.M2.size(); ++i) {
    const uint32_t r = list.M2[i];
    const std::string_view code = r >= 1 && r <= t.record_count() ? t.field_bytes(r, composicao) : blank;
    // As a soft seek compares: the code cut to the typed length.
    if (code.substr(0, want.size()) < want) continue;
    // Strictly less keeps the earliest of entries with equal codes.
    if (best == 0 || code < best_code) {
      best = static_cast<int>(i) + 1;
      best_code = code;
    }
  }
  return best;
}

}  // namespace lb::entry
