// The item list screen of price entry and the edit panel behind it: a line
// is picked, its unit price typed, its totals shown, and a confirmed price
// written to every line of the same composition.
#pragma once

#include "entry/item_list.h"
#include "runtime/runtime.h"

namespace lb::entry {

// Runs the item list until the user leaves it (Esc, Left, Right, or an empty
// list). After each line (answer S or N) the next entry is highlighted; after
// the second-to-last the first; after the last the last again. A failed
// record lock or a price the table refuses keeps the same entry.
void run_item_list(Runtime& rt, const ItemList& list, Value& PRECO);

}  // namespace lb::entry
