// Compressing one buffer on several threads with the bytes of one thread.
//
// The input is cut into segments. Each segment is parsed on its own, as if
// the parse started there: its worker first indexes the window before the
// segment (a position's candidates depend only on the input before it), then
// parses on, a little past the segment's end. The parse of one segment and
// the speculative parse of the next agree from the first position that both
// visit (a command start or a literal); from there on the next segment's
// commands are taken. Where they do not meet inside the overlap, the join
// parses on by itself until they do. Literal runs are encoded afresh across
// every join. docs/codec.md describes the design.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/kivoCompr.h"

namespace kfs {

class WorkerPool;

// Inputs below this size are compressed in one piece.
constexpr size_t kMinSegmentedSize = size_t{1} << 20;

// Compresses source into target (MaxCompressedSize(sourceLength) bytes) and
// returns the bytes written: the same bytes as CompressBuffer, whatever the
// pool. With a pool of several threads an input of kMinSegmentedSize bytes or
// more is cut into segments: the calling thread takes segments itself while
// up to Threads() - 1 of the pool's idle workers take others (the caller is
// the first of the pool's number of threads: one more would only share the
// cores), and it never waits for a segment nobody has started, so a pool
// kept busy by other work costs nothing but the segments' small overhead.
// With no pool or one of one thread the caller compresses alone. onBytes
// hears of the input bytes compressed, from any thread. Call it from outside
// the pool's own jobs (a job that submits to its own pool can wait forever).
// Raises DataError when sourceLength exceeds kMaxUncompressedSize.
size_t CompressBuffer(const uint8_t* source, size_t sourceLength, uint8_t* target, WorkerPool* pool,
                      const CompressProgress& onBytes = {});
std::vector<uint8_t> CompressBuffer(const std::vector<uint8_t>& source, WorkerPool* pool,
                                    const CompressProgress& onBytes = {});

// The segmented compression of one buffer, for callers that schedule the
// segments themselves (for instance beside the segments of other files on
// one pool). CompressSegment(k) runs once for every k, on any thread, in any
// order and concurrently; then Join writes the stream. A worker that reaches
// the end of its segment while nobody has taken the next one parses on into
// it (that call then returns at once), so segments that no other thread
// takes cost nothing extra. The input must stay unchanged until Join returns.
class SegmentedCompression {
 public:
  // segmentSize 0 picks one for the given number of threads. Any size gives
  // the same output; sizes below the window only cost time.
  SegmentedCompression(const uint8_t* source, size_t sourceLength, size_t segmentSize = 0,
                       unsigned threads = 2);
  ~SegmentedCompression();
  SegmentedCompression(const SegmentedCompression&) = delete;
  SegmentedCompression& operator=(const SegmentedCompression&) = delete;

  size_t Segments() const;
  // Reports the input bytes of the segment, and of those it parses on into,
  // to onBytes as it goes. Thread-safe for distinct k.
  void CompressSegment(size_t k, const CompressProgress& onBytes = {});
  // After every segment is compressed: writes the stream to target
  // (MaxCompressedSize(sourceLength) bytes) and returns its size. Frees the
  // segments' buffers.
  size_t Join(uint8_t* target);

  // The segment size picked for an input size and a number of threads.
  static size_t DefaultSegmentSize(size_t sourceLength, unsigned threads);

 private:
  struct Piece;
  size_t SegmentEnd(size_t k) const;
  // Takes segment k for the calling worker; false when it is taken already.
  bool Claim(size_t k);

  const uint8_t* source_;
  size_t size_;
  size_t segmentSize_;
  std::vector<std::unique_ptr<Piece>> pieces_;
};

}  // namespace kfs
