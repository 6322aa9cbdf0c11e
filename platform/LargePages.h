// Memory for tables that are read at random positions: a block aligned to a
// huge page, which Linux is asked to back with huge pages. One TLB entry then
// covers the whole block instead of one per 4 KiB, which the chain walk of
// the compressor feels on every candidate. Elsewhere it is plain memory.
#pragma once

#include <cstddef>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kfs::platform {

class LargePageBlock {
 public:
  static constexpr size_t kPageSize = size_t{2} << 20;

  explicit LargePageBlock(size_t bytes)
      : size_((bytes + kPageSize - 1) / kPageSize * kPageSize),
        data_(::operator new (size_, std::align_val_t{kPageSize})) {
#if defined(__linux__)
    ::madvise(data_, size_, MADV_HUGEPAGE);  // a hint: without it the block still works
#endif
  }
  ~LargePageBlock() {
    ::operator delete (data_, std::align_val_t{kPageSize});
  }
  LargePageBlock(const LargePageBlock&) = delete;
  LargePageBlock& operator=(const LargePageBlock&) = delete;

  void* Data() const {
    return data_;
  }

 private:
  size_t size_;
  void* data_;
};

}  // namespace kfs::platform
