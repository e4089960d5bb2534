// Signal dispositions the program starts with.
#pragma once

namespace lb::platform {

// Puts back the default action of SIGCHLD, which the starting program may
// have set to be ignored: the children the program waits for (the document
// opener) would then be reaped by the system and their ends never seen.
void reset_inherited_signals();

}  // namespace lb::platform
