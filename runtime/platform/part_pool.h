// Threads kept for a run of jobs split into parts.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lb::platform {

// Threads kept for a run of jobs split into parts, so that a job of many
// small parts does not pay for starting threads each time. start() queues
// part(0) .. part(parts - 1) behind the parts of the jobs queued before and
// returns at once; wait(job) returns once every part of that job has ended,
// then rethrows its first part's (in part order) exception, if any. A job
// queued while another runs is taken up by threads as they come free, so
// they need not sleep and be woken between jobs. Threads are started as
// jobs need them, up to `threads`; when none can be had, start() runs the
// parts itself, with the same result. When a thread start runs out of
// memory, start() throws std::bad_alloc once the parts threads took of that
// job have ended, so that nothing the job reaches is in use any more. The
// destructor waits for every job started, then ends the threads.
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

}  // namespace lb::platform
