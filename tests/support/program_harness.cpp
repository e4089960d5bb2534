#include "tests/support/program_harness.h"

#include <algorithm>

#include "app/main_program.h"
#include "runtime/text/cp437.h"

namespace lb::testing {

ProgramHarness::ProgramHarness(bool color)
    : cwd_(dir_.path()), terminal_(clock_, color), rt_(std::make_unique<Runtime>(terminal_, clock_)) {
  // Never start the desktop's application from a test.
  rt_->open_document = [](const std::string&) {
    return platform::OpenResult{platform::OpenOutcome::NoOpener, "tests open no documents"};
  };
  // A test's opener stands for one that runs: the terminal is suspended around it.
  rt_->document_opener_runs = [](const std::string&) { return true; };
}

ProgramHarness::~ProgramHarness() = default;

bool ProgramHarness::run_main() {
  try {
    exit_status_ = app::run_program(*rt_);
    return true;
  } catch (const console::ScriptExhausted&) {
    // exit_status_ is left as it was, -1 if no run has finished.
    return false;
  }
}

std::string ProgramHarness::text_at(int r, int c, int len) const {
  return screen().text_at(r, c, std::min(len, console::kCols - c));
}

}  // namespace lb::testing
