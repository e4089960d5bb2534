#include "ui/ajuda.h"

namespace lb::ui {

// Not built yet: F1 shows nothing.
void AJUDA(Runtime& rt) {
  (void)rt;
}

}  // namespace lb::ui
