#include "formats/kivoComprHelped.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "common/WorkerPool.h"
#include "formats/kivoComprSegments.h"

namespace kfs {
namespace {

// The segments of one input, claimed one at a time by whoever comes: the
// owner and its helpers. Shared with the helper jobs, which may start after
// every segment is claimed and then only look at the counter.
class SegmentClaims {
 public:
  SegmentClaims(SegmentedCompression& segments, const CompressProgress& onBytes)
      : segments_(segments), onBytes_(onBytes), count_(segments.Segments()) {}

  // Compresses unclaimed segments until none is left. A helper that comes
  // after the last claim touches nothing but the counter: the segments and
  // onBytes may be gone by then.
  void Work() {
    for (size_t k; (k = next_.fetch_add(1)) < count_;) {
      std::exception_ptr error;
      try {
        segments_.CompressSegment(k, onBytes_);
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex_);
      if (error && !error_) error_ = error;
      if (++finished_ == count_) allFinished_.notify_all();
    }
  }

  // The owner, after its own Work: waits for the segments helpers took.
  void WaitForAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    allFinished_.wait(lock, [this] { return finished_ == count_; });
    if (error_) std::rethrow_exception(error_);
  }

 private:
  SegmentedCompression& segments_;
  const CompressProgress& onBytes_;
  const size_t count_;
  std::atomic<size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable allFinished_;
  size_t finished_ = 0;
  std::exception_ptr error_;
};

}  // namespace

std::vector<uint8_t> CompressHelped(const std::vector<uint8_t>& source, WorkerPool* helpers,
                                    const CompressProgress& onBytes) {
  if (helpers == nullptr || helpers->Threads() <= 1 || source.size() < kMinSegmentedSize)
    return CompressBuffer(source, nullptr, onBytes);
  SegmentedCompression segments(source.data(), source.size(), 0, helpers->Threads() + 1);
  auto claims = std::make_shared<SegmentClaims>(segments, onBytes);
  const size_t helperJobs = std::min<size_t>(segments.Segments() - 1, helpers->Threads());
  for (size_t i = 0; i < helperJobs; ++i) helpers->Submit([claims] { claims->Work(); });
  claims->Work();
  claims->WaitForAll();
  std::vector<uint8_t> target(MaxCompressedSize(source.size()));
  target.resize(segments.Join(target.data()));
  return target;
}

}  // namespace kfs
