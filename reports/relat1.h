// The budget listing report, written to a print file and opened as a document.
#pragma once

#include "runtime/runtime.h"

namespace lb::reports {

// RELAT1: asks for a proposal, confirms with "Imprime <S> p/continuar...",
// writes the paginated listing into relat1.TXT (page headers, one line per
// visible record in budget, sequence and composition order, category and
// budget totals, the grand total) and hands it over as relat1.DOC.
void RELAT1(Runtime& rt);

}  // namespace lb::reports
