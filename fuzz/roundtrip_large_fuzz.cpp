// Compresses large inputs built from the fuzz bytes: 128 KiB to 1.1 MiB of
// literals, runs and repeats, many of them at the window's edge (distances
// 131,069 to 131,073), so that the longest matches the window allows and the
// tables for inputs of 1 MiB and more are reached. The output must stay
// within the worst-case size, use no match from further back than the
// window, and decode to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/kivoCompr.h"

namespace {

constexpr size_t kWindow = 131072;  // a match lies closer than this

// Reads the fuzz bytes in a loop; past their end a generator mixed with them
// goes on, so that every program reaches its size.
class ByteSource {
 public:
  ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const uint8_t noise = static_cast<uint8_t>(state_ >> 56);
    if (size_ == 0) return noise;
    const uint8_t b = data_[at_ % size_];
    return at_++ < size_ ? b : static_cast<uint8_t>(b ^ noise);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

void Repeat(std::vector<uint8_t>& out, size_t distance, size_t length, ByteSource& bytes) {
  for (size_t k = 0; k < length; ++k)
    out.push_back(out.size() >= distance ? out[out.size() - distance] : bytes.Next());
}

std::vector<uint8_t> BuildInput(const uint8_t* data, size_t size) {
  ByteSource bytes(data, size);
  const uint8_t shape = bytes.Next();
  // One input in eight takes the path for inputs of 1 MiB and more.
  const size_t target = shape % 8 == 0 ? (size_t{1} << 20) + (size_t{shape} << 8)
                                       : kWindow + 16 + (size_t{shape} << 8);
  std::vector<uint8_t> out;
  out.reserve(target + 1100);
  while (out.size() < target) {
    const uint8_t op = bytes.Next();
    switch (op % 5) {
      case 0:  // literals
        for (size_t n = bytes.Next() + 1u; n > 0; --n) out.push_back(bytes.Next());
        break;
      case 1:  // a run of one byte
        out.insert(out.end(), size_t{bytes.Next()} * 16 + 1, bytes.Next());
        break;
      case 2:  // at or next to the window's edge, up to the longest match
        Repeat(out, kWindow - 3 + op / 5 % 5, size_t{bytes.Next()} * 4 + 3, bytes);
        break;
      case 3: {  // anywhere in the window
        const size_t distance =
            (size_t{bytes.Next()} << 9 | size_t{bytes.Next()} << 1 | op >> 7) + 1;
        Repeat(out, distance, bytes.Next() % 80 + 3u, bytes);
        break;
      }
      default:  // a stretch the window's edge will meet again
        for (size_t n = size_t{bytes.Next()} * 8 + 8; n > 0; --n) out.push_back(bytes.Next());
        break;
    }
  }
  return out;
}

// The largest distance of any match command in a well-formed stream.
size_t LongestDistance(const std::vector<uint8_t>& stream) {
  size_t longest = 0;
  for (size_t ip = 5; ip < stream.size() && stream[ip] < 0xFC;) {
    const uint8_t* p = &stream[ip];
    size_t literals = 0, distance = 0, commandSize = 1;
    if (p[0] < 0x80) {
      commandSize = 2, literals = p[0] & 3u, distance = ((p[0] >> 5) << 8 | p[1]) + 1u;
    } else if (p[0] < 0xC0) {
      commandSize = 3, literals = p[1] >> 6, distance = ((p[1] & 63u) << 8 | p[2]) + 1u;
    } else if (p[0] < 0xE0) {
      commandSize = 4, literals = p[0] & 3u;
      distance = ((p[0] >> 4 & 1u) << 16 | p[1] << 8 | p[2]) + 1u;
    } else {
      literals = (p[0] - 0xDFu) * 4;
    }
    if (distance > longest) longest = distance;
    ip += commandSize + literals;
  }
  return longest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input = BuildInput(data, size);
  // Exactly the worst case, so that ASan sees any write past it.
  std::vector<uint8_t> compressed(kfs::MaxCompressedSize(input.size()));
  compressed.resize(kfs::CompressBuffer(input.data(), input.size(), compressed.data()));
  if (LongestDistance(compressed) >= kWindow) std::abort();
  if (kfs::DecompressBuffer(compressed) != input) std::abort();
  return 0;
}
