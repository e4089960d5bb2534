// The proposal file: its name rule, existence test, the exclusive open with
// its retry prompt, the record lock with a timeout, and the working index files each operation rebuilds on opening.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/core/status.h"
#include "runtime/runtime.h"

namespace lb::data {

// "D" + the six characters of the proposal number + ".DBF", blanks and
// letter case kept. A number that holds '/' or a NUL byte names no file:
// the result is then empty (FILE() of it is false).
std::string proposal_file_name(std::string_view number);

// FILE(name): a regular file of the current folder matches the name without
// regard to case. False for an empty name or one holding a path separator.
bool FILE(std::string_view name);

// ABRE: opens the table file VR_ARQUIVO exclusively in the current work area
// (the table open there is closed first). While another program holds the
// file, asks "Arquivo sendo usado. Repete (S/N)? " on row 23 with a
// one-character answer field starting as "S"; S (or Enter, Esc) tries again.
// False only when the user declined; row 23 columns 10 to 59 are then blank.
// A bulk write a kill or a power cut left unfinished is done again by the
// open (see WorkArea::use), and row 20 says so once ("Gravação interrompida
// concluída em <file>"), or that its redo record did not match the table or
// was damaged and was kept aside under the name shown (a key, then the row
// as it was).
// A file holding whole records beyond its header's count is opened with the
// count's records only, and the user is told on row 20 how many stand
// beyond it (a key, then the row as it was).
// Other open failures go to the default error handler (Retry repeats the
// open; Default gives true with the area empty): callers test
// rt.tables.area().used() before going on, and the helpers below do nothing
// on an empty area (the index builds and ORDLISTADD fail without a second
// alert, the commit has nothing to write).
bool ABRE(Runtime& rt, const std::string& VR_ARQUIVO);

// A durable point: DBCOMMIT of the current work area through the default
// error handler (Retry writes again; Default goes on with the changes kept
// for the next commit or close). Call it once an operation's step is done
// (a rate rewritten on every line, a price propagated), so that a crash
// afterwards loses nothing done before it.
Status commit_table(Runtime& rt);

// BLOQUEIA: tries RLOCK on the current record of the current work area every
// half second while VR_TEMPO > 0: ceil(2 * VR_TEMPO) attempts, each failed
// one followed by INKEY(0.5) (a key ends that wait and is thrown away).
// VR_TEMPO <= 0: false at once, no attempt.
bool BLOQUEIA(Runtime& rt, double VR_TEMPO);

// The working index files: create the index in the current work area through
// the default error handler (Retry repeats, Default goes on without it).
// Afterwards the new index is the only open and controlling one and the
// pointer is on its first visible record.
inline constexpr const char* kCompiName = "compi";
inline constexpr const char* kIndiceName = "indice";
inline constexpr const char* kCompiKey = "composicao+orcamento";
inline constexpr const char* kIndiceEntryKey = "orcamento+composicao";
inline constexpr const char* kIndiceReportKey = "orcamento+nordem+composicao";

// Price entry: compi, then indice with the two-field key (indice left open),
// both built at once, while `meanwhile` (when given) runs on this thread: it
// may replace fields outside both keys. When it fails, its error is
// returned (nothing reported) and no index is open; when a build fails, both
// are built again through the default error handler.
Status build_entry_indexes(Runtime& rt, const std::function<Status()>& meanwhile = {});
// Report and preview: indice with the three-field key.
Status build_report_index(Runtime& rt);
// ORDLISTCLEAR(), ORDLISTADD(name) on the current work area, through the
// default error handler.
Status switch_index(Runtime& rt, const std::string& name);

}  // namespace lb::data
