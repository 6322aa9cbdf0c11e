// The compressor: greedy LZ77 over a hash chain of byte pairs. Its output is
// part of what the games read back, so every choice (table sizes, tries,
// window, tie rules, literal flushing) is fixed: the same input must always
// give the same bytes. The search is in kivoComprMatch.h, the commands in
// kivoComprEncode.h.
#include "formats/kivoCompr.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Error.h"
#include "formats/kivoComprContexts.h"
#include "formats/kivoComprEncode.h"
#include "formats/kivoComprFormat.h"
#include "formats/kivoComprMatch.h"

namespace kfs {
namespace compr {
namespace {

// Progress is reported once per this many input bytes.
constexpr size_t kProgressStep = size_t{256} << 10;

// Contexts that no call is using, kept for the next calls: allocating and
// clearing the tables costs more than compressing a small file. Every context
// given back is kept: a new one is made only when all are in use, so the
// stock holds as many as were ever in use at once (a stage's file workers and
// their segment helpers), no more than the busiest moment needed.
class ContextStock {
 public:
  std::unique_ptr<CompressContext> Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        std::unique_ptr<CompressContext> context = std::move(idle_.back());
        idle_.pop_back();
        return context;
      }
    }
    return std::make_unique<CompressContext>();
  }

  void Give(std::unique_ptr<CompressContext> context) {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(std::move(context));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<CompressContext>> idle_;
};

ContextStock& Stock() {
  static ContextStock stock;
  return stock;
}

}  // namespace

ContextLease::ContextLease() : context_(Stock().Take()) {}
ContextLease::~ContextLease() {
  Stock().Give(std::move(context_));
}

size_t ParseWithProgress(MatchFinder& finder, size_t from, size_t to, Encoder& encoder,
                         const CompressProgress& onBytes) {
  if (!onBytes) return ParseGreedy(finder, from, to, encoder);
  size_t reported = from;
  size_t i = from;
  while (i < to) {
    i = ParseGreedy(finder, i, std::min(to, reported + kProgressStep), encoder);
    const size_t done = std::min(i, to);
    onBytes(done - reported);
    reported = done;
  }
  return i;
}

void CheckCompressible(uint64_t size) {
  if (size > kMaxUncompressedSize) {
    throw DataError("cannot be compressed: " + std::to_string(size) +
                    " bytes, the format holds at most " + std::to_string(kMaxUncompressedSize));
  }
}

}  // namespace compr

size_t MaxCompressedSize(size_t n) {
  return 6 + n + (n + compr::kMaxLiteralRun - 1) / compr::kMaxLiteralRun;
}

CompressContext::CompressContext() : tables_(std::make_unique<compr::MatchTables>()) {}
CompressContext::~CompressContext() = default;
CompressContext::CompressContext(CompressContext&&) noexcept = default;
CompressContext& CompressContext::operator=(CompressContext&&) noexcept = default;

size_t CompressContext::Compress(const uint8_t* source, size_t sourceLength, uint8_t* target,
                                 const CompressProgress& onBytes) {
  compr::CheckCompressible(sourceLength);
  compr::MatchFinder finder(*tables_, source, sourceLength, 0);
  compr::Encoder encoder(source, target, 0);
  encoder.WriteHeader(sourceLength);
  compr::ParseWithProgress(finder, 0, sourceLength, encoder, onBytes);
  encoder.WriteEnd(sourceLength);
  return encoder.Written();
}

size_t CompressBuffer(const uint8_t* source, size_t sourceLength, uint8_t* target) {
  compr::CheckCompressible(sourceLength);
  compr::ContextLease context;
  return context->Compress(source, sourceLength, target);
}

std::vector<uint8_t> CompressBuffer(const std::vector<uint8_t>& source) {
  compr::CheckCompressible(source.size());  // before allocating the output
  std::vector<uint8_t> target(MaxCompressedSize(source.size()));
  target.resize(CompressBuffer(source.data(), source.size(), target.data()));
  return target;
}

}  // namespace kfs
