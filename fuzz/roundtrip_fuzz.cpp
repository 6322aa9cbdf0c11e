// Compressing any input stays within the worst-case size and decodes back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/kivoCompr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the worst case, so that ASan sees any write past it.
  std::vector<uint8_t> compressed(kfs::MaxCompressedSize(size));
  compressed.resize(kfs::CompressBuffer(data, size, compressed.data()));
  if (kfs::DecompressBuffer(compressed) != std::vector<uint8_t>(data, data + size)) std::abort();
  return 0;
}
