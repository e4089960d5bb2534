// The work areas: numbered slots, each of which may hold one open table with
// its indexes; one of them is the current (selected) area.
#pragma once

#include <map>
#include <memory>

#include "runtime/core/settings.h"
#include "runtime/core/status.h"
#include "runtime/platform/clock.h"
#include "runtime/table/work_area.h"

namespace lb::table {

class Workspace {
 public:
  // `clock` dates the headers of changed tables; null: local time.
  explicit Workspace(const Settings& settings, platform::Clock* clock = nullptr) : settings_(settings), clock_(clock) {}

  // DBCLOSEALL: closes every table of every area with its indexes. Every
  // area is closed even when one fails; the first error is returned.
  Status close_all();
  // DBSELECTAREA(n): area n (1 and up) becomes current; 0 selects the
  // lowest-numbered unused area.
  void select(int area);
  int current() const { return current_; }
  // The current area, and area n (created empty on first use).
  WorkArea& area() { return area(current_); }
  WorkArea& area(int n);

 private:
  const Settings& settings_;
  platform::Clock* clock_;
  std::map<int, std::unique_ptr<WorkArea>> areas_;
  int current_ = 1;
};

}  // namespace lb::table
