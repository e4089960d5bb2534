// The opening dialogue that the listing and the preview share: the proposal
// number, the file checks, the exclusive open and the report's index.
#pragma once

#include "runtime/runtime.h"

namespace lb::reports {

// Clears rows 4 to 24, asks "QUAL O ORCAMENTO? " at (10,10) with the number
// field at (10,29), and for a number that is not six blanks opens
// "D" + number + ".DBF" exclusively (ABRE) in the current work area.
// False when the operation is to end: a blank number (no message), a missing
// file ("Arquivo de proposta inexistente!!!") or a file in use that the user
// gave up on ("Arquivo sendo usado!!!!!"), each message at (20,3) followed by
// a key wait. `routine` names the caller for hot keys (F1). The number
// typed goes to `number` when given.
bool open_report_proposal(Runtime& rt, std::string_view routine, std::string* number = nullptr);

// Builds `indice` with the key orcamento+nordem+composicao (the table is
// then on its first visible record) and draws the double frame
// (19,0)-(21,79). False when the index could not be built (after the
// default error handler).
bool index_report_proposal(Runtime& rt);

// Clears row 20 from column 3 to 75 and rows 5 to 18 from column 0 to 77,
// leaving the cursor at (5,0).
void clear_report_areas(Runtime& rt);

// When visible lines of the open proposal have no price above 0, says so
// at (row, col) ("Atenção: 222 das 272 linhas sem preço; 1 com preço
// negativo"); nothing otherwise. Cleared with the report areas.
void show_price_gaps(Runtime& rt, int row, int col);

// Writes `text` (UTF-8: the program's own notes, with their accents; cut to
// 73 characters) at (20,3) over a cleared row 20 (columns 3 to 75) and
// waits for a key.
void report_notice(Runtime& rt, std::string_view text);

}  // namespace lb::reports
