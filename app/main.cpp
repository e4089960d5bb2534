// The program: MAIN on the real terminal, in the current folder.
#include <cstdio>
#include <string>

#include "app/main_program.h"
#include "runtime/console/tty_terminal.h"
#include "runtime/platform/clock.h"

int main() {
  lb::platform::RealClock clock;
  std::string error;
  auto terminal = lb::console::TtyTerminal::open(clock, error);
  if (!terminal) {
    std::fprintf(stderr, "lumbrave: %s\n", error.c_str());
    return 2;
  }
  int status = 0;
  {
    lb::Runtime rt(*terminal, clock);
    status = lb::app::run_program(rt);
  }
  terminal.reset();
  return status;
}
