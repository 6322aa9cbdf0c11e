#include "formats/kivoComprSegments.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "common/WorkerPool.h"
#include "formats/kivoComprContexts.h"
#include "formats/kivoComprEncode.h"
#include "formats/kivoComprFormat.h"
#include "formats/kivoComprJoin.h"
#include "formats/kivoComprMatch.h"

namespace kfs {
namespace {

// How far a worker parses past its segment's end, so that the join usually
// finds the next segment's parse there (two parses meet within a few
// commands unless long matches keep them apart).
constexpr size_t kOverlap = size_t{4} << 10;

constexpr size_t kSmallestSegment = size_t{256} << 10;
// Below this, a segment's window costs more than a second segment per
// thread evens out.
constexpr size_t kComfortableSegment = 4 * compr::kWindow;
constexpr size_t kLargestSegment = size_t{2} << 20;

// The segments of one input, claimed one at a time by whoever comes: the
// caller and the pool's workers. Shared with the pool's jobs, which may start
// after every segment is claimed and then only look at the counter.
class SegmentClaims {
 public:
  SegmentClaims(SegmentedCompression& segments, const CompressProgress& onBytes)
      : segments_(segments), onBytes_(onBytes), count_(segments.Segments()) {}

  // Compresses unclaimed segments until none is left. A job that comes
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

  // The caller, after its own Work: waits for the segments others took.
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

struct SegmentedCompression::Piece : compr::ParsedPiece {
  // Whether a worker has taken the segment, its own or as the continuation
  // of the one before.
  std::atomic<bool> claimed{false};
  // Parsed as part of the piece before: the join skips it.
  bool absorbed = false;
};

size_t SegmentedCompression::DefaultSegmentSize(size_t sourceLength, unsigned threads) {
  // Two segments per thread even out their speeds; each segment also
  // indexes the window before it, which small segments pay for: on data
  // where most positions are searched, four segments of 442 KiB on one
  // thread took 10 % longer than the plain path, two of 884 KiB 3 %.
  const size_t threadCount = std::max(threads, 1u);
  size_t perSegment = sourceLength / (2 * threadCount) + 1;
  if (perSegment < kComfortableSegment) perSegment = sourceLength / threadCount + 1;
  perSegment = std::clamp(perSegment, kSmallestSegment, kLargestSegment);
  // A count that the threads share evenly: five segments of a 4.7 MB file on
  // two threads kept one of them busy for three.
  size_t count = (sourceLength + perSegment - 1) / perSegment;
  count = (count + threadCount - 1) / threadCount * threadCount;
  return std::max((sourceLength + count - 1) / count, kSmallestSegment);
}

SegmentedCompression::SegmentedCompression(const uint8_t* source, size_t sourceLength,
                                           size_t segmentSize, unsigned threads)
    : source_(source),
      size_(sourceLength),
      segmentSize_(segmentSize != 0 ? segmentSize : DefaultSegmentSize(sourceLength, threads)) {
  compr::CheckCompressible(sourceLength);
  const size_t count = std::max<size_t>(1, (size_ + segmentSize_ - 1) / segmentSize_);
  for (size_t k = 0; k < count; ++k) pieces_.push_back(std::make_unique<Piece>());
}

SegmentedCompression::~SegmentedCompression() = default;

size_t SegmentedCompression::Segments() const {
  return pieces_.size();
}

size_t SegmentedCompression::SegmentEnd(size_t k) const {
  return k + 1 == pieces_.size() ? size_ : (k + 1) * segmentSize_;
}

bool SegmentedCompression::Claim(size_t k) {
  return !pieces_[k]->claimed.exchange(true, std::memory_order_acq_rel);
}

void SegmentedCompression::CompressSegment(size_t k, const CompressProgress& onBytes) {
  if (k >= pieces_.size()) throw std::out_of_range("no such segment");
  if (!Claim(k)) return;  // the worker of an earlier segment parsed on into it
  Piece& piece = *pieces_[k];
  const size_t start = k * segmentSize_;
  const size_t first = start > compr::kWindow ? start - compr::kWindow : 0;

  compr::ContextLease context;
  compr::MatchFinder finder(context->Tables(), source_, size_, first);
  finder.IndexRange(first, start);
  // The piece may take in every later segment; a match may run up to its
  // longest length past the overlap. The buffer is not zeroed, so only the
  // pages the commands fill are touched.
  compr::CommandBuffer commands(MaxCompressedSize(size_ - start));
  compr::Encoder encoder(source_, commands.data(), start);
  // A segment that nobody has taken when the parse reaches it is parsed on
  // here, as one parse would: no window to index, no join. So a file whose
  // helpers are busy elsewhere costs what one thread costs.
  size_t last = k;
  size_t reached = compr::ParseWithProgress(finder, start, SegmentEnd(last), encoder, onBytes);
  while (last + 1 < pieces_.size() && Claim(last + 1)) {
    pieces_[++last]->absorbed = true;
    const size_t from = SegmentEnd(last - 1), to = SegmentEnd(last);
    // Bytes of this segment that the last match already covered.
    if (onBytes && reached > from) onBytes(std::min(reached, to) - from);
    reached = compr::ParseWithProgress(finder, std::max(reached, from), to, encoder, onBytes);
  }
  piece.checkpointPosition = encoder.Pending();
  piece.checkpointOffset = encoder.Written();
  const size_t overlapEnd = std::min(size_, SegmentEnd(last) + kOverlap);
  if (reached < overlapEnd) reached = compr::ParseGreedy(finder, reached, overlapEnd, encoder);
  commands.resize(encoder.Written());
  piece.start = start;
  piece.commands = std::move(commands);
  piece.parsedTo = reached;
}

size_t SegmentedCompression::Join(uint8_t* target) {
  std::vector<const compr::ParsedPiece*> pieces;
  for (const auto& piece : pieces_)
    if (!piece->absorbed) pieces.push_back(piece.get());
  const size_t written = compr::JoinPieces(source_, size_, pieces, target);
  pieces_.clear();
  return written;
}

size_t CompressBuffer(const uint8_t* source, size_t sourceLength, uint8_t* target, WorkerPool* pool,
                      const CompressProgress& onBytes) {
  compr::CheckCompressible(sourceLength);
  if (pool == nullptr || pool->Threads() <= 1 || sourceLength < kMinSegmentedSize) {
    compr::ContextLease context;
    return context->Compress(source, sourceLength, target, onBytes);
  }
  SegmentedCompression segments(source, sourceLength, 0, pool->Threads());
  auto claims = std::make_shared<SegmentClaims>(segments, onBytes);
  const size_t poolJobs = std::min<size_t>(segments.Segments(), pool->Threads()) - 1;
  for (size_t i = 0; i < poolJobs; ++i) pool->Submit([claims] { claims->Work(); });
  claims->Work();
  claims->WaitForAll();
  return segments.Join(target);
}

std::vector<uint8_t> CompressBuffer(const std::vector<uint8_t>& source, WorkerPool* pool,
                                    const CompressProgress& onBytes) {
  compr::CheckCompressible(source.size());  // before allocating the output
  std::vector<uint8_t> target(MaxCompressedSize(source.size()));
  target.resize(CompressBuffer(source.data(), source.size(), target.data(), pool, onBytes));
  return target;
}

}  // namespace kfs
