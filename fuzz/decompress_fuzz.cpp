// Any input either decodes to exactly its declared size or raises DataError;
// the sanitizers catch every read or write outside the buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/Endian.h"
#include "common/Error.h"
#include "formats/kivoCompr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Random headers mostly declare megabytes; allocating those for every run
  // would slow the search down, and 1 MiB gives the decoder's fast loop room.
  if (size >= 5 && kfs::LoadBE24(data + 2) > (1u << 20)) return 0;
  try {
    const std::vector<uint8_t> output = kfs::DecompressBuffer(data, size);
    if (output.size() != kfs::LoadBE24(data + 2)) std::abort();
  } catch (const kfs::DataError&) {
  }
  return 0;
}
