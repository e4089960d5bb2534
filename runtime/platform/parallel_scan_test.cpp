#include "runtime/platform/parallel_scan.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lb::platform {
namespace {

class ParallelScan : public ::testing::Test {
 protected:
  void TearDown() override { clear_thread_faults(); }
};

// Every record is scanned once, in runs that follow one another, whether
// threads can be had or not.
TEST_F(ParallelScan, EveryRecordOnceInOrderWithOrWithoutThreads) {
  struct Case {
    uint32_t count;
    unsigned parts;
  };
  for (bool refused : {false, true}) {
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{7, 2}, Case{7, 4}, Case{131075, 4}, Case{100, 3}}) {
      SCOPED_TRACE(std::to_string(c.count) + " records in " + std::to_string(c.parts) +
                   (refused ? " parts, threads refused" : " parts"));
      if (refused) inject_thread_fault(ThreadFault::Refused);
      std::vector<std::atomic<int>> seen(c.count + 1);
      const auto runs = scan_records(c.count, c.parts, [&](uint32_t first, uint32_t last) {
        for (uint32_t r = first; r <= last; ++r) ++seen[r];
        return std::pair{first, last};
      });
      clear_thread_faults();
      ASSERT_EQ(runs.size(), c.parts);
      EXPECT_EQ(runs.front().first, 1u);
      EXPECT_EQ(runs.back().second, c.count);
      for (size_t p = 1; p < runs.size(); ++p) EXPECT_EQ(runs[p].first, runs[p - 1].second + 1) << "part " << p;
      for (uint32_t r = 1; r <= c.count; ++r) ASSERT_EQ(seen[r].load(), 1) << "record " << r;
    }
  }
}

TEST_F(ParallelScan, ARefusedStartDoesTheWorkOnTheCallingThread) {
  inject_thread_fault(ThreadFault::Refused);
  const std::thread::id here = std::this_thread::get_id();
  EXPECT_EQ(start_job([] { return std::this_thread::get_id(); }).get(), here);
  std::mutex m;
  std::vector<std::thread::id> ids;
  run_parts(3, [&](unsigned) {
    std::lock_guard lock(m);
    ids.push_back(std::this_thread::get_id());
  });
  EXPECT_EQ(ids, std::vector<std::thread::id>(3, here));
  EXPECT_FALSE(start_thread([] {}).joinable());

  clear_thread_faults();
  EXPECT_NE(start_job([] { return std::this_thread::get_id(); }).get(), here);
  std::thread t = start_thread([] {});
  ASSERT_TRUE(t.joinable());
  t.join();
}

// A failure in a part reaches the caller once every part has ended; a part
// started without memory fails as std::bad_alloc.
TEST_F(ParallelScan, FailuresOfPartsReachTheCallerAfterEveryPartEnded) {
  std::atomic<int> ended{0};
  try {
    run_parts(4, [&](unsigned i) {
      if (i != 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++ended;
      if (i >= 2) throw std::runtime_error("part " + std::to_string(i));
    });
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 2") << "the first failing part in part order";
  }
  EXPECT_EQ(ended.load(), 4);

  inject_thread_fault(ThreadFault::OutOfMemory, 1);
  std::atomic<int> ran{0};
  EXPECT_THROW(run_parts(3, [&](unsigned) { ++ran; }), std::bad_alloc);
  EXPECT_EQ(ran.load(), 2) << "the part that found no memory did not run; the others did";
  inject_thread_fault(ThreadFault::OutOfMemory, 1);
  EXPECT_THROW(start_thread([] {}), std::bad_alloc);
}

// A pool runs every part of each job once, jobs queued one after another
// or waited for one at a time, whether it could start all its threads,
// some, or none; a failure reaches wait() once every part of its job has
// ended, the first in part order.
TEST_F(ParallelScan, APoolRunsEachJobsPartsOnceWithAnyNumberOfThreads) {
  struct Case {
    const char* what;
    int refused_after;  // thread starts that succeed before the refusals; -1: none refused
  };
  for (const Case c : {Case{"all threads", -1}, Case{"no thread", 0}, Case{"two threads", 2}}) {
    SCOPED_TRACE(c.what);
    if (c.refused_after >= 0) inject_thread_fault(ThreadFault::Refused, 1 << 30, c.refused_after);
    PartPool pool(4);
    const std::vector<unsigned> sizes{1, 3, 9, 4, 0};
    std::vector<std::vector<std::atomic<int>>> seen;
    for (unsigned parts : sizes) seen.emplace_back(parts);
    for (bool queued : {false, true}) {
      std::vector<PartPool::Job> jobs;
      for (size_t j = 0; j < sizes.size(); ++j) {
        for (auto& s : seen[j]) s = 0;
        jobs.push_back(pool.start(sizes[j], [&seen, j](unsigned i) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          ++seen[j][i];
        }));
        if (!queued) pool.wait(jobs.back());
      }
      for (const PartPool::Job& job : jobs) pool.wait(job);
      for (size_t j = 0; j < sizes.size(); ++j)
        for (unsigned i = 0; i < sizes[j]; ++i) ASSERT_EQ(seen[j][i].load(), 1) << "job " << j << ", part " << i;
    }
    std::atomic<int> ended{0};
    const PartPool::Job failing = pool.start(6, [&](unsigned i) {
      if (i != 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++ended;
      if (i >= 3) throw std::runtime_error("part " + std::to_string(i));
    });
    std::atomic<int> after{0};
    const PartPool::Job fine = pool.start(2, [&](unsigned) { ++after; });
    try {
      pool.wait(failing);
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "part 3");
    }
    EXPECT_EQ(ended.load(), 6);
    pool.wait(fine);
    EXPECT_EQ(after.load(), 2) << "a job queued behind a failing one runs";
    clear_thread_faults();
  }
  // No memory for a thread: start() throws, nothing is left running, and the
  // pool can be dropped.
  inject_thread_fault(ThreadFault::OutOfMemory, 1);
  PartPool pool(2);
  EXPECT_THROW(pool.start(4, [](unsigned) {}), std::bad_alloc);
}

// No memory for a thread in a pool that already has threads, which may end
// the parts they took before start() gives up: the pool still ends, and no
// part is running once the error reaches the caller (who may free what the
// parts work on). Run in a child with a time limit, many times, since a hang
// shows only at times.
TEST_F(ParallelScan, APoolWhoseThreadStartFailsStillEnds) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(10);  // a hang ends the child by SIGALRM
    for (int trial = 0; trial < 200; ++trial) {
      PartPool pool(8);
      pool.wait(pool.start(1, [](unsigned) {}));  // one thread running
      inject_thread_fault(ThreadFault::OutOfMemory, 1, trial % 3);
      std::atomic<int> running{0};
      try {
        pool.wait(pool.start(8, [&running](unsigned) {
          ++running;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          --running;
        }));
      } catch (const std::bad_alloc&) {
        if (running.load() != 0) ::_exit(2);
      }
      clear_thread_faults();
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed: signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace lb::platform
