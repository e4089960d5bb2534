#include "reports/consul1.h"

namespace lb::reports {

// Not built yet: returns at once to the main menu.
void CONSUL1(Runtime& rt) {
  (void)rt;
}

}  // namespace lb::reports
