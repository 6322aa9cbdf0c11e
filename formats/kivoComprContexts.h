// Compressor contexts shared by the calls that do not bring their own.
#pragma once

#include <cstddef>
#include <memory>

#include "formats/kivoCompr.h"

namespace kfs::compr {

class Encoder;
class MatchFinder;

// A context lent from a process-wide stock for as long as the lease lives;
// a new one is made when none is idle. Thread-safe.
class ContextLease {
 public:
  ContextLease();
  ~ContextLease();
  ContextLease(const ContextLease&) = delete;
  ContextLease& operator=(const ContextLease&) = delete;

  CompressContext& operator*() const { return *context_; }
  CompressContext* operator->() const { return context_.get(); }

 private:
  std::unique_ptr<CompressContext> context_;
};

// ParseGreedy into encoder, telling onBytes (when set) of the input bytes
// below `to` as it goes. Returns the position reached.
size_t ParseWithProgress(MatchFinder& finder, size_t from, size_t to, Encoder& encoder,
                         const CompressProgress& onBytes);

}  // namespace kfs::compr
