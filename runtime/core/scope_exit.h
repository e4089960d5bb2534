// Runs a cleanup on every way out of a scope, an exception included.
#pragma once

#include <utility>

namespace lb {

template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() {
    if (armed_) f_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  // The cleanup is not wanted after all (the work it undoes succeeded).
  void release() { armed_ = false; }

 private:
  F f_;
  bool armed_ = true;
};

}  // namespace lb
