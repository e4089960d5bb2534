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
  // `len` cells from (row, col) as code page 437 bytes.
  std::string cells(int row, int col, int len) const {
    std::string out;
    for (int i = 0; i < len; ++i) out += static_cast<char>(rt.console.screen().at(row, col + i).ch);
    return out;
  }
};

}  // namespace lb::testing
