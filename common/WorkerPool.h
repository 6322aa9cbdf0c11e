// A fixed set of worker threads fed through a bounded queue, and a helper that
// runs numbered jobs on it while handing their results back in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace kfs {

// The machine's hardware threads; at least 1.
unsigned HardwareThreads();

class WorkerPool {
 public:
  // threads == 0: one worker per hardware thread. threads == 1: no thread is
  // started and Submit runs each job at once on the caller's thread.
  explicit WorkerPool(unsigned threads);
  // Waits for the queued jobs, then joins the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned Threads() const { return threads_; }

  // Queues a job. Blocks while 2 x Threads() jobs are waiting, so a caller
  // that submits thousands of jobs holds only a few in memory. A job must not
  // throw (an escaping exception ends the program, as for any thread), and
  // must not Submit to or Wait on its own pool: with every worker waiting,
  // nothing would run the jobs they wait for.
  void Submit(std::function<void()> job);

  // Returns once every job submitted so far has finished.
  void Wait();

 private:
  void WorkerLoop();

  unsigned threads_;
  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::condition_variable queueRoom_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

namespace detail {

// The results of RunInOrder: slot i % window holds the result of job i until
// the consumer takes it.
template <class Result>
class OrderedSlots {
 public:
  explicit OrderedSlots(size_t window) : slots_(window) {}

  void Put(size_t index, std::optional<Result> value, std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    slot.value = std::move(value);
    slot.error = error;
    slot.ready = true;
    ready_.notify_all();
  }

  // Waits for job index and takes its result; rethrows what the job threw.
  Result Take(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[index % slots_.size()];
    ready_.wait(lock, [&] { return slot.ready; });
    slot.ready = false;
    if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
    Result value = std::move(*slot.value);
    slot.value.reset();
    return value;
  }

 private:
  struct Slot {
    std::optional<Result> value;
    std::exception_ptr error;
    bool ready = false;
  };
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Slot> slots_;
};

}  // namespace detail

// Runs produce(i) on the pool for i in [0, count), at most inFlight (>= 1)
// results ahead of the consumer, and calls consume(i, result) on the calling
// thread in index order, so whatever consume logs keeps the order of a run on
// one thread. produce should return per-item errors inside Result; an
// exception that escapes produce or consume is rethrown to the caller once
// the jobs in flight have finished. On a pool of one thread each job runs
// just before it is consumed, as a plain loop would.
template <class Result>
void RunInOrder(WorkerPool& pool, size_t count, size_t inFlight,
                const std::function<Result(size_t)>& produce,
                const std::function<void(size_t, Result&&)>& consume) {
  if (inFlight == 0 || pool.Threads() == 1) inFlight = 1;
  detail::OrderedSlots<Result> slots(inFlight);
  const auto submit = [&](size_t index) {
    pool.Submit([&slots, &produce, index] {
      try {
        slots.Put(index, produce(index), nullptr);
      } catch (...) {
        slots.Put(index, std::nullopt, std::current_exception());
      }
    });
  };
  size_t submitted = 0;
  try {
    for (size_t next = 0; next < count; ++next) {
      while (submitted < count && submitted < next + inFlight) submit(submitted++);
      consume(next, slots.Take(next));
    }
  } catch (...) {
    pool.Wait();  // the jobs still running use slots and produce
    throw;
  }
}

}  // namespace kfs
