// Price entry: BDI equivalence, then unit prices propagated to every line of a composition.
#pragma once

#include "runtime/runtime.h"

namespace lb::entry {

void ANEXOD(Runtime& rt);

}  // namespace lb::entry
