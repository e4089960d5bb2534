// The composition prompt of price entry ("ENTRE ITEM A ALTERAR   (OU FIM)"),
// where the user either types a composition code or the word FIM to leave.
#pragma once

#include <functional>
#include <string>

#include "runtime/runtime.h"

namespace lb::entry {

enum class CompositionAnswer {
  Composition,  // DESCRELEMV holds the composition to position the list on
  Leave,        // the user typed FIM and Enter: price entry ends
};

// Shows the two prompt lines at (LINT + 2, 27) and (LINT + 4, 27) (LINT is
// advanced by 4) and reads the composition field on DESCRELEMV with the
// template "##.###.####-#". The value changes only when the user edits it;
// Esc keeps it and goes on like Enter. A character typed as the first key
// empties the field first (the new code replaces the old one); a cursor
// key or Backspace first edits the old code.
// The letter F (either case) anywhere in the field starts the word FIM in
// its place: I and M follow, Backspace takes a letter back (all of it: back
// to the field as it was), Esc drops the word and goes back to the field,
// and Enter on the whole word leaves. Other keys are ignored there, hot keys
// run.
// `shown` runs once the prompt is on the terminal, before the first key is
// read.
CompositionAnswer read_composition(Runtime& rt, double& LINT, std::string& DESCRELEMV,
                                   const std::function<void()>& shown);

}  // namespace lb::entry
