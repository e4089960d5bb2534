// One headless run of the program for a scenario test: a scratch folder as
// the current folder, a virtual clock, scripted keys, and the screen model.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/console/headless_terminal.h"
#include "runtime/platform/clock.h"
#include "runtime/runtime.h"
#include "tests/support/scratch_dir.h"

namespace lb::testing {

class ProgramHarness {
 public:
  explicit ProgramHarness(bool color = true);
  ~ProgramHarness();

  ScratchDir& dir() { return dir_; }
  platform::VirtualClock& clock() { return clock_; }
  console::HeadlessTerminal& terminal() { return terminal_; }
  Runtime& rt() { return *rt_; }
  const console::Screen& screen() const { return rt_->console.screen(); }

  // Queues keys.
  void key(int code, double after = 0.0) { terminal_.push(code, after); }
  void type(std::string_view cp437) { terminal_.type(cp437); }

  // Runs MAIN until it returns (true, status in exit_status()) or the key
  // script runs out (false).
  bool run_main();
  int exit_status() const { return exit_status_; }

  // Screen row as UTF-8 / attributes as hex.
  std::string row(int r) const { return screen().row_text(r); }
  std::string attrs(int r) const { return screen().row_attributes(r); }
  // Text of `len` cells from (r, c), as UTF-8.
  std::string text_at(int r, int c, int len) const;
  uint8_t attr_at(int r, int c) const { return screen().at(r, c).attr; }

 private:
  ScratchDir dir_;
  CurrentDir cwd_;
  // No installed help text: F1 shows what the scratch folder holds, or the
  // support texts, whatever is installed on the machine.
  EnvVar no_data_dir_{"LUMBRAVE_DATA_DIR", ""};
  platform::VirtualClock clock_;
  console::HeadlessTerminal terminal_;
  std::unique_ptr<Runtime> rt_;
  int exit_status_ = -1;
};

}  // namespace lb::testing
