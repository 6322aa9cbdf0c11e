/*
 * Runs jobs on threads that take them from one mutex-guarded deque, with three condition variables
 * that signal a job ready, room in the queue, and the pool going idle.
 */
#include "common/WorkerPool.h"

namespace kfs {

unsigned HardwareThreads() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

WorkerPool::WorkerPool(unsigned threads) : threads_(threads == 0 ? HardwareThreads() : threads) {
  if (threads_ == 1) return;
  workers_.reserve(threads_);
  for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  jobReady_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Submit(std::function<void()> job) {
  if (workers_.empty()) {
    job();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // With 4 threads up to 8 jobs may wait, and a ninth Submit blocks until a worker pops one and
  // signals queueRoom_.
  queueRoom_.wait(lock, [this] { return queue_.size() < 2 * size_t{threads_}; });
  queue_.push_back(std::move(job));
  jobReady_.notify_one();
}

void WorkerPool::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    jobReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and every queued job is done
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    // The job counts as running before the lock is released, so Wait cannot see an empty queue and
    // return while this job is still running.
    ++running_;
    queueRoom_.notify_one();
    lock.unlock();
    job();
    job = nullptr;  // what the job captured is released outside the lock
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace kfs
