// The budget listing report, written to a print file and opened as a document.
#pragma once

#include "runtime/runtime.h"

namespace lb::reports {

void RELAT1(Runtime& rt);

}  // namespace lb::reports
