// Progress of a stage measured in bytes. Workers add what they have done with
// one atomic addition each; the thread that owns the reporter turns the sum
// into progress calls, and only when the bar would move, so the window and
// the terminal bar do not flicker however often the workers report.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace kfs {

class TEventer;

class ByteProgress {
 public:
  // The steps the bar is given between 0 and total bytes.
  static constexpr int32_t kSteps = 1000;

  // Created on the thread that reports (the eventer may be null); shows 0.
  ByteProgress(TEventer* eventer, uint64_t totalBytes);
  ByteProgress(const ByteProgress&) = delete;
  ByteProgress& operator=(const ByteProgress&) = delete;

  // Any thread. On the reporting thread itself (a run on one thread) the
  // change is shown at once.
  void Add(uint64_t bytes);
  // The reporting thread: forwards the position when it has moved a step.
  void Show();
  uint64_t Done() const { return done_.load(std::memory_order_relaxed); }

 private:
  TEventer* eventer_;
  uint64_t total_;
  std::thread::id owner_;
  std::atomic<uint64_t> done_{0};
  int32_t shown_ = -1;
};

// One job's share of a ByteProgress: the bytes the job reports as it goes
// (from any thread), and on destruction whatever of its share it did not
// report (a file left as it was, or one that was smaller than listed).
class ByteProgressShare {
 public:
  ByteProgressShare(ByteProgress& progress, uint64_t bytes) : progress_(progress), bytes_(bytes) {}
  ~ByteProgressShare();
  ByteProgressShare(const ByteProgressShare&) = delete;
  ByteProgressShare& operator=(const ByteProgressShare&) = delete;

  // A callable for the codec; it must not outlive the share.
  std::function<void(size_t)> Reporter() {
    return [this](size_t bytes) { Report(bytes); };
  }
  void Report(uint64_t bytes);

 private:
  ByteProgress& progress_;
  const uint64_t bytes_;
  std::atomic<uint64_t> reported_{0};
};

}  // namespace kfs
