// One buffer compressed by a thread that may get help. A worker that goes
// through many files compresses a large one in segments: it takes segments
// itself while idle helper threads take others, and it never waits for a
// segment nobody has started, so a helper pool kept busy by other files costs
// nothing but the segments' small overhead. The bytes are those of
// CompressBuffer.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/kivoCompr.h"

namespace kfs {

class WorkerPool;

// As CompressBuffer(source). Without helpers (null, or a pool of one thread),
// or for an input below kMinSegmentedSize, the calling thread compresses
// alone. onBytes hears of the input bytes compressed, from any thread.
std::vector<uint8_t> CompressHelped(const std::vector<uint8_t>& source, WorkerPool* helpers,
                                    const CompressProgress& onBytes = {});

}  // namespace kfs
