#include "runtime/platform/record_scan.h"

#include <exception>
#include <future>
#include <vector>

#include "runtime/platform/thread_start.h"

namespace lb::platform {

void run_parts(unsigned parts, const std::function<void(unsigned)>& part) {
  std::vector<std::future<void>> others;
  others.reserve(parts);
  // A future of a started thread waits for it when destroyed, so nothing
  // leaves this frame while a part still runs, also when a start throws.
  for (unsigned i = 1; i < parts; ++i) others.push_back(start_job([&part, i] { part(i); }));
  std::exception_ptr failed;
  try {
    part(0);
  } catch (...) {
    failed = std::current_exception();
  }
  for (std::future<void>& f : others) f.wait();
  for (std::future<void>& f : others) {
    try {
      f.get();
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

}  // namespace lb::platform
