#include "reports/relat1.h"

namespace lb::reports {

// Not built yet: returns at once to the main menu.
void RELAT1(Runtime& rt) {
  (void)rt;
}

}  // namespace lb::reports
