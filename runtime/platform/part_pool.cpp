#include "runtime/platform/part_pool.h"

#include <algorithm>
#include <new>

#include "runtime/platform/thread_start.h"

namespace lb::platform {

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
    // they took meanwhile: one finish step counts both. The parts still
    // running are waited for: the caller may free what they work on as
    // soon as the error reaches it.
    std::unique_lock lock(mutex_);
    const unsigned dropped = job->parts - job->next;
    job->parts = job->next;
    queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
    if (finish(*job, dropped)) done_.notify_all();
    done_.wait(lock, [&] { return job->left == 0; });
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
