// Beside the item list of price entry: the panel that shows the highlighted
// line's description, unit, quantity, price and how many lines share its
// composition (only for a proposal with a description field), the note line
// on row 20, and the find of a composition in the list (F2).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "entry/item_list.h"
#include "runtime/runtime.h"

namespace lb::entry {

// The panel's place in the shade right of the list: a single-line box; the
// interior is rows 13 to 18, columns 30 to 77.
inline constexpr int kPanelTop = 12, kPanelLeft = 29, kPanelBottom = 19, kPanelRight = 78;
inline constexpr int kPanelWidth = kPanelRight - kPanelLeft - 1;
inline constexpr int kDescriptionRows = 4;

// `text` (trailing blanks dropped) cut into at most `rows` rows of `width`
// columns, broken at blanks where a word fits, a longer word cut.
std::vector<std::string> wrap_text(std::string_view text, int width, int rows);

class ItemPanel {
 public:
  // The panel of the proposal in the current work area, or null when it has
  // no description field.
  static std::unique_ptr<ItemPanel> make(Runtime& rt);

  // The box, its interior blank (drawn with the list screen).
  void draw_frame(Runtime& rt) const;
  // The interior for record `recno` (blank values past the last record).
  void draw(Runtime& rt, uint32_t recno) const;
  // Visible lines of a composition (its field's bytes; visible: not
  // deleted, while deleted records are hidden), counted on the held `compi`
  // index from the composition's first entry, once per composition.
  int lines_of(std::string_view composicao) const;

 private:
  explicit ItemPanel(Runtime& rt) : rt_(rt) {}
  Runtime& rt_;
  int description_ = -1, composicao_ = -1, unidade_ = -1, quantidade_ = -1, valor_ = -1;
  mutable std::unordered_map<std::string, int> lines_;
};

// The note line: `cells` at (20,30), up to column 77; an empty text gives
// the shade back.
void show_note(Runtime& rt, std::u32string_view cells);

// Our own screen texts are written in UTF-8 with their accents; these are
// their cells' characters.
std::u32string screen_text(std::string_view utf8);
// Code page 437 bytes (a field's, a code typed) as the characters of cells.
std::u32string cp437_cells(std::string_view bytes);

// F2's find in the list as it is: the smallest composition of the list's
// entries that is not below `typed` (trailing blanks dropped) over its
// length, as a soft seek finds it, and the first entry (1-based) holding it;
// 0 when every entry's composition is below it. Entries past the last
// record hold a blank composition.
int find_composition(const table::WorkArea& area, const ItemList& list, std::string_view typed);

// The typed code as the user sees it: trailing blanks and the punctuation
// of the positions left empty dropped ("07.999.    -" gives "07.999").
std::string typed_code(std::string_view typed);

}  // namespace lb::entry
