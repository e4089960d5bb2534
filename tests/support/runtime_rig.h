// A runtime on the headless terminal and a virtual clock, for the tests of
// widgets and routines that run below the whole program.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "runtime/console/headless_terminal.h"
#include "runtime/platform/clock.h"
#include "runtime/runtime.h"

namespace lb::testing {

struct RuntimeRig {
  platform::VirtualClock clock;
  console::HeadlessTerminal terminal{clock};
  Runtime rt{terminal, clock};

  void keys(std::initializer_list<int> codes) {
    for (int k : codes) terminal.push(k);
  }
  // `len` cells from (row, col) as UTF-8 text.
  std::string cells(int row, int col, int len) const { return rt.console.screen().text_at(row, col, len); }
};

}  // namespace lb::testing
