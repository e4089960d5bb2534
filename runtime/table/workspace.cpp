/*
 * No area is created by choosing a number: area() builds it on first request, and the ordered map
 * makes close_all report the failure of the lowest-numbered area.
 */
#include "runtime/table/workspace.h"

namespace lb::table {

WorkArea& Workspace::area(int n) {
  if (n < 1) n = 1;
  auto& slot = areas_[n];
  if (!slot) slot = std::make_unique<WorkArea>(settings_, clock_);
  return *slot;
}

void Workspace::select(int n) {
  if (n < 0) return;
  if (n == 0) {
    n = 1;
    while (areas_.count(n) && areas_[n]->used()) ++n;
  }
  current_ = n;
}

Status Workspace::close_all() {
  Status first;
  for (auto& [n, a] : areas_) {
    Status s = a->close();
    if (!s && first.ok()) first = s;
  }
  return first;
}

}  // namespace lb::table
