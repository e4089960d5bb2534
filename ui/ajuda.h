// The help viewer bound to F1.
#pragma once

#include "runtime/runtime.h"

namespace lb::ui {

void AJUDA(Runtime& rt);

}  // namespace lb::ui
