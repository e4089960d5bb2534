#include "entry/anexod.h"

namespace lb::entry {

// Not built yet: returns at once to the main menu.
void ANEXOD(Runtime& rt) {
  (void)rt;
}

}  // namespace lb::entry
