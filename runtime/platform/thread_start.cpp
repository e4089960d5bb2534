/*
 * Starts threads and bounds their number by the cores. Each start first takes an injected fault,
 * if one is due, from state shared under a mutex. A std::system_error, injected or real, becomes
 * an empty std::thread, while std::bad_alloc reaches the caller.
 */
#include "runtime/platform/thread_start.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

namespace lb::platform {
namespace {

struct InjectedThreadFault {
  std::mutex mutex;
  ThreadFault fault = ThreadFault::Refused;
  int count = 0;
  int skip = 0;
};
InjectedThreadFault g_fault;
std::atomic<bool> g_fault_set{false};

}  // namespace

void inject_thread_fault(ThreadFault fault, int count, int skip) {
  std::lock_guard lock(g_fault.mutex);
  g_fault.fault = fault;
  g_fault.count = count;
  g_fault.skip = skip;
  g_fault_set = count > 0;
}

void clear_thread_faults() {
  std::lock_guard lock(g_fault.mutex);
  g_fault.count = 0;
  g_fault_set = false;
}

namespace detail {

std::optional<ThreadFault> take_thread_fault() {
  // Spares starts the mutex while no fault is set.
  if (!g_fault_set) return std::nullopt;
  std::lock_guard lock(g_fault.mutex);
  if (g_fault.count <= 0) return std::nullopt;
  // Skips go first: with skip 2 and count 1, two starts pass and the third fails.
  if (g_fault.skip > 0) {
    --g_fault.skip;
    return std::nullopt;
  }
  --g_fault.count;
  if (g_fault.fault == ThreadFault::Refused)
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread start refused");
  return g_fault.fault;
}

}  // namespace detail

unsigned usable_cores(unsigned at_most) {
  // hardware_concurrency() may return 0, hence the lower bound; the max keeps clamp's bounds in
  // order when at_most is 0.
  return std::clamp(std::thread::hardware_concurrency(), 1u, std::max(at_most, 1u));
}

std::thread start_thread(std::function<void()> body) {
  try {
    if (detail::take_thread_fault() == ThreadFault::OutOfMemory) throw std::bad_alloc();
    return std::thread(std::move(body));
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace lb::platform
