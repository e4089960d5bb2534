// AJUDA: the help viewer bound to F1.
#pragma once

#include "runtime/runtime.h"

namespace lb::ui {

// The help text file, looked for in the folders of help_folders().
inline constexpr const char* kHelpFile = "AJUDA.TXT";

// AJUDA: with AJUDA.TXT in one of the help folders (the current one, the
// installed data folder, LUMBRAVE_HELP_DIR, the first that has it; name
// matched without regard to case; an entry that cannot be read as a regular
// file counts as missing, and row 20 says why: see folder_holding), saves the whole screen,
// draws the panel "TEXTO DE AUXILIO" on rows 4 to 21 and columns 1 to 79 and
// shows the file read-only in rows 5 to 20, columns 2 to 78, until Esc or
// Ctrl+W; then puts every cell and the cursor back as they were. The file is
// read as UTF-8 when it is (memo_encoding), else in the code page
// LUMBRAVE_CODEPAGE names (437 by default). Without the file it shows the two
// support texts at (23, 10), for up to 1 and up to 2 seconds, a key cutting
// each short, and leaves columns 10 to 69 of row 23 blank. The colour setting
// is used and left as it is.
void AJUDA(Runtime& rt);

}  // namespace lb::ui
