// Work split over threads. Every start of a thread goes through here: when
// the system gives no thread (a limit on processes, no memory for a stack),
// std::thread and std::async throw std::system_error, and the work is then
// done on the calling thread instead, with the same result.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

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

// How many parts `count` items make at `per_part` items or more each: at
// least 1, at most usable_cores(at_most).
unsigned parts_for(uint64_t count, uint64_t per_part, unsigned at_most);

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

// Runs part(0) .. part(parts - 1): part 0 on the calling thread, each other
// on a thread of its own, or on the calling thread when none can be had.
// Returns once every part has ended; then rethrows the first part's (in part
// order) exception, if any.
void run_parts(unsigned parts, const std::function<void(unsigned)>& part);

// Threads kept for a run of jobs split into parts, so that a job of many
// small parts does not pay for starting threads each time. start() queues
// part(0) .. part(parts - 1) behind the parts of the jobs queued before and
// returns at once; wait(job) returns once every part of that job has ended,
// then rethrows its first part's (in part order) exception, if any. A job
// queued while another runs is taken up by threads as they come free, so
// they need not sleep and be woken between jobs. Threads are started as
// jobs need them, up to `threads`; when none can be had, start() runs the
// parts itself, with the same result. The destructor waits for every job
// started, then ends the threads.
class PartPool {
  struct Work;

 public:
  using Job = std::shared_ptr<Work>;

  explicit PartPool(unsigned threads);
  ~PartPool();
  PartPool(const PartPool&) = delete;
  PartPool& operator=(const PartPool&) = delete;

  Job start(unsigned parts, std::function<void(unsigned)> part);
  void wait(const Job& job);

 private:
  struct Work {
    std::function<void(unsigned)> part;
    unsigned parts = 0, next = 0, left = 0;
    std::vector<std::exception_ptr> failed;
  };
  void serve();
  static void run_one(Work& work, unsigned i);
  // With the lock held: `n` more parts of `job` ended (or dropped). True
  // when that ended the job, which is then no longer counted unfinished.
  bool finish(Work& job, unsigned n);

  unsigned most_;
  std::vector<std::thread> threads_;
  bool no_more_threads_ = false;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Job> queue_;  // jobs with parts not yet taken, oldest first
  size_t unfinished_ = 0;  // jobs with parts not yet ended
  bool stopping_ = false;
};

// Part `p` of `count` items split into `parts` runs of count / parts items,
// the last taking the rest: items [first, last).
struct PartRange {
  size_t first, last;
};
inline PartRange part_range(size_t count, unsigned parts, unsigned p) {
  const size_t step = count / parts;
  return {p * step, p + 1 == parts ? count : (p + 1) * step};
}

// Records 1..count in `parts` runs of count / parts records (the last takes
// the rest, as part_range() splits them), each scanned by scan(first, last) through run_parts; the
// results in record order. One part scans 1..count, also when count is 0.
template <class Scan>
auto scan_records(uint32_t count, unsigned parts, Scan scan)
    -> std::vector<std::invoke_result_t<Scan&, uint32_t, uint32_t>> {
  using R = std::invoke_result_t<Scan&, uint32_t, uint32_t>;
  parts = std::max(parts, 1u);
  std::vector<std::optional<R>> got(parts);
  run_parts(parts, [&](unsigned p) {
    const PartRange range = part_range(count, parts, p);
    got[p] = scan(static_cast<uint32_t>(range.first + 1), static_cast<uint32_t>(range.last));
  });
  std::vector<R> results;
  results.reserve(parts);
  for (std::optional<R>& r : got) results.push_back(std::move(*r));
  return results;
}

}  // namespace lb::platform
