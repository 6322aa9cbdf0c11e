// Parses the input as an FSH container (compressed or not) and rewrites its
// hashes. The rewrite may only change bytes inside text + hash blocks and
// never grows the data.
#include <cstdint>
#include <vector>

#include "common/Error.h"
#include "common/Stream.h"
#include "formats/kivoCompr.h"
#include "formats/kivoFSHclass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kfs::MemoryStream stream(std::vector<uint8_t>(data, data + size));
  kfs::TkivoFSH fsh;
  try {
    fsh.ReadFromStream(stream);
  } catch (const kfs::KfsError&) {
  }
  if (stream.Position() != 0) __builtin_trap();
  if (kfs::IsCompressedStream(stream)) return 0;  // positions refer to the decompressed copy
  fsh.WriteHash("0x1234abcd", stream);
  if (stream.Size() != static_cast<int64_t>(size)) __builtin_trap();
  return 0;
}
