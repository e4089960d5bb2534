// MAIN, the entry routine, and the start of a run around it.
#pragma once

#include "runtime/runtime.h"

namespace lb::app {

// The entry routine: start-up, the main menu loop, leaving.
void MAIN(Runtime& rt);

// Runs MAIN and returns the program's exit status: 0 after a normal end, the
// status of a Quit chosen in the error handler otherwise.
int run_program(Runtime& rt);

}  // namespace lb::app
