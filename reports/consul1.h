// The budget preview: the money totals of a proposal on the screen.
#pragma once

#include "runtime/runtime.h"

namespace lb::reports {

void CONSUL1(Runtime& rt);

}  // namespace lb::reports
