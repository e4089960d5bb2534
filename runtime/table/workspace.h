// The work areas: numbered slots, each of which may hold one open table with
// its indexes; one of them is the current (selected) area.
// (Placeholder: the table engine replaces this file, keeping close_all() and select().)
#pragma once

#include "runtime/core/settings.h"

namespace lb::table {

class Workspace {
 public:
  explicit Workspace(const Settings& settings) : settings_(settings) {}
  // DBCLOSEALL: closes every table of every area with its indexes.
  void close_all() {}
  // DBSELECTAREA(n)
  void select(int area) { current_ = area; }
  int current() const { return current_; }

 private:
  const Settings& settings_;
  int current_ = 1;
};

}  // namespace lb::table
