// MAIN, the entry routine, and the start of a run around it.
#pragma once

#include "runtime/runtime.h"

namespace lb::app {

// The entry routine: start-up, the main menu loop, leaving.
void MAIN(Runtime& rt);

// Runs MAIN and returns the program's exit status (Runtime::run): 0 after a
// normal end; 1 after Quit in the error handler, a hang-up or end of input;
// 128 plus the signal number after SIGINT, SIGTERM or SIGHUP.
int run_program(Runtime& rt);

}  // namespace lb::app
