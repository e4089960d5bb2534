#include "runtime/platform/parallel_scan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>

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
  if (!g_fault_set) return std::nullopt;
  std::lock_guard lock(g_fault.mutex);
  if (g_fault.count <= 0) return std::nullopt;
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
  return std::clamp(std::thread::hardware_concurrency(), 1u, std::max(at_most, 1u));
}

unsigned parts_for(uint64_t count, uint64_t per_part, unsigned at_most) {
  const uint64_t wanted = per_part == 0 ? count : count / per_part;
  return static_cast<unsigned>(std::clamp<uint64_t>(wanted, 1, usable_cores(at_most)));
}

std::thread start_thread(std::function<void()> body) {
  try {
    if (detail::take_thread_fault() == ThreadFault::OutOfMemory) throw std::bad_alloc();
    return std::thread(std::move(body));
  } catch (const std::system_error&) {
    return {};
  }
}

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

PartPool::PartPool(unsigned threads) : most_(threads) {}

PartPool::~PartPool() {
  {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return unfinished_ == 0; });
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void PartPool::run_one(Work& work, unsigned i) {
  try {
    work.part(i);
  } catch (...) {
    work.failed[i] = std::current_exception();
  }
}

void PartPool::serve() {
  std::unique_lock lock(mutex_);
  while (true) {
    work_.wait(lock, [&] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;
    const Job job = queue_.front();
    const unsigned i = job->next++;
    if (job->next == job->parts) queue_.pop_front();
    const bool more = !queue_.empty();
    lock.unlock();
    // Each thread that takes a part wakes the next: waking a sleeping thread
    // can take a good part of a millisecond on a virtual machine, so the
    // caller wakes only the first.
    if (more) work_.notify_one();
    run_one(*job, i);
    lock.lock();
    if (finish(*job, 1)) {
      // Woken outside the lock, which the waiter takes at once.
      lock.unlock();
      done_.notify_all();
      lock.lock();
    }
  }
}

bool PartPool::finish(Work& job, unsigned n) {
  if (n == 0 || job.left == 0) return false;
  job.left -= std::min(n, job.left);
  if (job.left != 0) return false;
  --unfinished_;
  return true;
}

PartPool::Job PartPool::start(unsigned parts, std::function<void(unsigned)> part) {
  Job job = std::make_shared<Work>();
  job->part = std::move(part);
  job->parts = job->left = parts;
  job->failed.assign(parts, nullptr);
  if (parts == 0) return job;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(job);
    ++unfinished_;
  }
  // More threads while the job has more parts than there are threads.
  try {
    while (!no_more_threads_ && threads_.size() < std::min(parts, most_)) {
      // Room first: a thread started is always kept, so it is joined.
      threads_.reserve(threads_.size() + 1);
      std::thread t = start_thread([this] { serve(); });
      if (!t.joinable()) {
        no_more_threads_ = true;
        break;
      }
      threads_.push_back(std::move(t));
    }
  } catch (...) {
    // No memory for a thread: the job's parts not yet taken are dropped,
    // and the failure is its caller's. Threads may have ended the parts
    // they took meanwhile: one finish step counts both.
    bool done = false;
    {
      std::lock_guard lock(mutex_);
      const unsigned dropped = job->parts - job->next;
      job->parts = job->next;
      queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
      done = finish(*job, dropped);
    }
    if (done) done_.notify_all();
    throw;
  }
  if (!threads_.empty()) {
    work_.notify_one();
    return job;
  }
  // No thread to be had: the parts run here, one after the other.
  {
    std::lock_guard lock(mutex_);
    queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
    job->next = parts;
  }
  for (unsigned i = 0; i < parts; ++i) run_one(*job, i);
  std::lock_guard lock(mutex_);
  if (finish(*job, parts)) done_.notify_all();
  return job;
}

void PartPool::wait(const Job& job) {
  if (!job) return;
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return job->left == 0; });
  lock.unlock();
  for (const std::exception_ptr& e : job->failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace lb::platform
