#include "app/main_program.h"

namespace lb::app {

void MAIN(Runtime& rt) { (void)rt; }

int run_program(Runtime& rt) {
  try {
    MAIN(rt);
  } catch (const QuitProgram& quit) {
    rt.tables.close_all();
    return quit.status;
  }
  return 0;
}

}  // namespace lb::app
