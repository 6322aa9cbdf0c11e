// Parses the input as an FSH container (compressed or not) and rewrites its
// hashes. The rewrite never grows the data and changes no byte outside the
// text + hash blocks it found: their length field and old text.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/Endian.h"
#include "common/Error.h"
#include "common/Stream.h"
#include "formats/kivoCompr.h"
#include "formats/kivoFSHclass.h"
#include "formats/kivoFSHformat.h"

namespace {

// Marks the bytes a rewrite may change: each found block's length field and
// the text it announced, as far as the data reaches.
std::vector<bool> RewritableBytes(const std::vector<uint8_t>& data,
                                  const std::vector<int64_t>& positions) {
  std::vector<bool> rewritable(data.size(), false);
  for (const int64_t position : positions) {
    // A block may announce its length field past the end: nothing to change there.
    if (position < 0 || static_cast<size_t>(position) >= data.size()) continue;
    const size_t at = static_cast<size_t>(position);
    const size_t fieldEnd = std::min(data.size(), at + kfs::fsh::kTextLengthSize);
    size_t end = fieldEnd;
    if (fieldEnd - at == kfs::fsh::kTextLengthSize)
      end += std::min<size_t>(kfs::LoadLE32(&data[at]), data.size() - fieldEnd);
    std::fill(rewritable.begin() + static_cast<std::ptrdiff_t>(at),
              rewritable.begin() + static_cast<std::ptrdiff_t>(end), true);
  }
  return rewritable;
}

void CheckOnlyTextBlocksChanged(const std::vector<uint8_t>& before,
                                const std::vector<uint8_t>& after,
                                const std::vector<int64_t>& positions) {
  if (after.size() != before.size()) __builtin_trap();
  const std::vector<bool> rewritable = RewritableBytes(before, positions);
  for (size_t i = 0; i < before.size(); ++i)
    if (!rewritable[i] && before[i] != after[i]) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> original(data, data + size);
  kfs::MemoryStream stream(original);
  kfs::TkivoFSH fsh;
  try {
    fsh.ReadFromStream(stream);
  } catch (const kfs::KfsError&) {
  }
  if (stream.Position() != 0) __builtin_trap();
  if (kfs::IsCompressedStream(stream)) return 0;  // positions refer to the decompressed copy
  // A short hash and one that fills a longer text: both stay inside the blocks.
  fsh.WriteHash(size % 2 ? "0x1234abcd" : "0x0123456789abcdef", stream);
  CheckOnlyTextBlocksChanged(original, stream.Data(), fsh.HashPositions);
  return 0;
}
