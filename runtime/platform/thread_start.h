// Where every thread of the program starts. When the system gives no thread
// (a limit on processes, no memory for a stack), std::thread and std::async
// throw std::system_error, and the work is then done on the calling thread
// instead, with the same result. Tests inject refused starts and starts
// without memory here.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>

namespace lb::platform {

// For tests: what the next thread starts meet. Refused: the start fails as
// under a process limit (std::system_error). OutOfMemory: the work started
// by start_job throws std::bad_alloc where it runs, and start_thread throws
// it to its caller.
enum class ThreadFault { Refused, OutOfMemory };
void inject_thread_fault(ThreadFault fault, int count = 1 << 30, int skip = 0);
void clear_thread_faults();

namespace detail {
// The fault injected for this start, if any; throws std::system_error for Refused.
std::optional<ThreadFault> take_thread_fault();
}  // namespace detail

// The hardware's threads, at least 1 and at most `at_most`.
unsigned usable_cores(unsigned at_most);

// A thread running `body`; a thread that is not joinable when none can be had.
std::thread start_thread(std::function<void()> body);

// Starts `job` on a thread of its own; when none can be had, runs it here
// and now. Either way the future gives its result or rethrows what it threw.
template <class Job>
auto start_job(Job job) -> std::future<std::invoke_result_t<Job&>> {
  using R = std::invoke_result_t<Job&>;
  auto shared = std::make_shared<Job>(std::move(job));
  try {
    const std::optional<ThreadFault> fault = detail::take_thread_fault();
    return std::async(std::launch::async, [shared, fault]() -> R {
      if (fault == ThreadFault::OutOfMemory) throw std::bad_alloc();
      return (*shared)();
    });
  } catch (const std::system_error&) {
    std::packaged_task<R()> here([shared]() -> R { return (*shared)(); });
    std::future<R> done = here.get_future();
    here();
    return done;
  }
}

}  // namespace lb::platform
