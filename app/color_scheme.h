// The colour scheme file CORES.MEM: restored at start-up, or created with the
// default colours on the first run.
#pragma once

#include "runtime/runtime.h"

namespace lb::app {

// The one name the existence test, the restore and the save use.
inline constexpr const char* kColorFile = "CORES";

// Restores the scheme additively when the file exists; otherwise assigns the
// ten defaults and saves every variable matching "C_*" to the file. Failures
// go to the default error handler; going on without the file leaves the
// variables in memory only (or undefined, when the restore failed).
void load_color_scheme(Runtime& rt);

}  // namespace lb::app
