/*
 * Tests WorkerPool and RunInOrder across pool sizes of 1, 2 and 4 threads. RunInOrder must hand
 * results to the consumer in index order while keeping a bounded number of jobs ahead of it. It
 * must rethrow a job's error only after the jobs in flight have stopped. A one-thread pool must
 * run submitted jobs on the calling thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/WorkerPool.h"

namespace kfs {
namespace {

class WorkerPoolSizes : public ::testing::TestWithParam<unsigned> {};

TEST_P(WorkerPoolSizes, ResultsArriveInOrderWithABoundedNumberInFlight) {
  WorkerPool pool(GetParam());
  constexpr size_t kJobs = 200;
  constexpr size_t kInFlight = 3;
  std::atomic<size_t> produced{0};
  std::atomic<size_t> mostAhead{0};
  std::vector<size_t> consumed;
  std::atomic<size_t> consumedCount{0};
  RunInOrder<std::string>(
      pool, kJobs, kInFlight,
      [&](size_t index) {
        // Jobs started minus results consumed so far, counting this job, gives how far production
        // has run ahead of the consumer.
        const size_t ahead = ++produced - consumedCount.load();
        size_t seen = mostAhead.load();
        // Lock-free running maximum: compare_exchange_weak reloads seen on failure, so the loop
        // ends once mostAhead is at least ahead.
        while (ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead)) {
        }
        // Later jobs finish first now and then, so the order is the helper's doing.
        if (index % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        return std::to_string(index);
      },
      [&](size_t index, std::string&& result) {
        EXPECT_EQ(result, std::to_string(index));
        consumed.push_back(index);
        ++consumedCount;
      });
  ASSERT_EQ(consumed.size(), kJobs);
  for (size_t i = 0; i < kJobs; ++i) EXPECT_EQ(consumed[i], i);
  // The test expects a one-thread pool to keep no more than one job ahead of the consumer.
  EXPECT_LE(mostAhead.load(), GetParam() == 1 ? 1u : kInFlight);
}

TEST_P(WorkerPoolSizes, AnEscapingErrorReachesTheCallerAfterTheJobsInFlight) {
  WorkerPool pool(GetParam());
  std::atomic<int> running{0};
  std::vector<size_t> consumed;
  const auto run = [&] {
    RunInOrder<int>(
        pool, 50, 4,
        [&](size_t index) {
          ++running;
          std::this_thread::sleep_for(std::chrono::microseconds(100));
          --running;
          if (index == 5) throw std::runtime_error("job 5 failed");
          return static_cast<int>(index);
        },
        [&](size_t index, int&&) { consumed.push_back(index); });
  };
  EXPECT_THROW(run(), std::runtime_error);
  // A zero count shows that no job was still sleeping when the exception reached the caller.
  EXPECT_EQ(running.load(), 0);
  // Delivery stops at the failing index, so only jobs 0 through 4 reach the consumer.
  EXPECT_EQ(consumed, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

INSTANTIATE_TEST_SUITE_P(Threads, WorkerPoolSizes, ::testing::Values(1u, 2u, 4u));

TEST(WorkerPool, OneThreadRunsEachJobOnTheCaller) {
  WorkerPool pool(1);
  std::thread::id ranOn;
  pool.Submit([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(WorkerPool, WaitReturnsWhenEverySubmittedJobIsDone) {
  WorkerPool pool(3);
  std::atomic<int> done{0};
  for (int i = 0; i < 40; ++i)
    pool.Submit([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      ++done;
    });
  pool.Wait();
  EXPECT_EQ(done.load(), 40);
  EXPECT_GE(HardwareThreads(), 1u);
  // A requested size of zero is expected to fall back to the hardware thread count.
  EXPECT_EQ(WorkerPool(0).Threads(), HardwareThreads());
}

}  // namespace
}  // namespace kfs
