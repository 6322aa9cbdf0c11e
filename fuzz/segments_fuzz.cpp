// Segmented compression gives the bytes of the one-thread compressor for any
// input and segment size. The first two bytes choose the segment size (at
// most 8 segments: each one indexes the window before it); the segments run
// last to first and first to last, as nothing may depend on their order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/kivoCompr.h"
#include "formats/kivoComprSegments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  data += 2;
  size -= 2;
  const size_t segmentSize =
      std::max(1 + (static_cast<size_t>(data[-2]) << 8 | data[-1]), size / 8 + 1);
  std::vector<uint8_t> single(kfs::MaxCompressedSize(size));
  single.resize(kfs::CompressBuffer(data, size, single.data()));

  // Last to first every segment is joined; first to last the first worker
  // parses on into all of them.
  for (const bool lastFirst : {true, false}) {
    kfs::SegmentedCompression segments(data, size, segmentSize);
    const size_t count = segments.Segments();
    for (size_t i = 0; i < count; ++i) segments.CompressSegment(lastFirst ? count - 1 - i : i);
    // Exactly the worst case, so that ASan sees any write past it.
    std::vector<uint8_t> joined(kfs::MaxCompressedSize(size));
    joined.resize(segments.Join(joined.data()));
    if (joined != single) std::abort();
  }
  return 0;
}
