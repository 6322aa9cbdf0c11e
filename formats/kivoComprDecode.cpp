// The decoder. Safe by contract: it knows the end of its input and of its
// output and checks every command against both, and against the bytes already
// produced, before it copies anything. Speed comes from a loop that runs only
// while no command can reach either end, so that it may copy in wide chunks
// and write a few bytes past the command's end (they are overwritten later);
// the last commands go through a loop that copies exactly.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/Endian.h"
#include "common/Error.h"
#include "formats/kivoCompr.h"
#include "formats/kivoComprCommand.h"
#include "formats/kivoComprFormat.h"

namespace kfs {
namespace compr {
namespace {

// The longest command is 4 bytes; a literal run holds at most 112 bytes, and
// wide copies read and write at most 32 bytes past what they need.
constexpr size_t kWideCopy = 16;
constexpr size_t kWideLiteralCopy = 32;  // fewer rounds for literal runs
constexpr size_t kFastInputMargin = 4 + kMaxLiteralRun + kWideLiteralCopy;
constexpr size_t kFastOutputMargin = kMaxMatchLiterals + kLongMaxLength + kWideLiteralCopy;

[[noreturn]] void ThrowTruncated(size_t offset) {
  throw DataError("compressed data is truncated at offset " + std::to_string(offset));
}

[[noreturn]] void ThrowDistance(size_t distance, size_t outputPosition) {
  throw DataError("match distance " + std::to_string(distance) +
                  " reaches before the start of the output at " + std::to_string(outputPosition));
}

[[noreturn]] void ThrowPastDeclaredSize(size_t offset, size_t declared) {
  throw DataError("command at offset " + std::to_string(offset) +
                  " runs past the declared size of " + std::to_string(declared) + " bytes");
}

[[noreturn]] void ThrowIncomplete(size_t produced, size_t declared) {
  throw DataError("data ends after " + std::to_string(produced) + " of " +
                  std::to_string(declared) + " declared bytes");
}

// Copies length bytes from distance back, as if one at a time, so that a
// distance below the length repeats the last distance bytes. Writes in
// 16-byte steps (distance 16 or more) or 8-byte steps, so it may write up to
// 31 bytes past the end of the match; reads only bytes before dst + length
// rounded up the same way.
inline void CopyMatchWide(uint8_t* dst, size_t distance, size_t length) {
  const uint8_t* src = dst - distance;
  if (distance >= kWideCopy) [[likely]] {
    // Two steps cover most matches without a loop; each step reads only
    // bytes that are final, as the distance is at least one step.
    std::memcpy(dst, src, kWideCopy);
    std::memcpy(dst + kWideCopy, src + kWideCopy, kWideCopy);
    for (size_t k = 2 * kWideCopy; k < length; k += kWideCopy) {
      std::memcpy(dst + k, src + k, kWideCopy);
    }
    return;
  }
  if (distance >= 8) {
    for (size_t k = 0; k < length; k += 8) std::memcpy(dst + k, src + k, 8);
    return;
  }
  // A period below 8: the first distance bytes repeated make an 8-byte
  // pattern (read as one word; its bytes past the period are replaced), which
  // is written at every multiple of the period that is at most 8.
  const unsigned periodBits = static_cast<unsigned>(8 * distance);
  uint64_t pattern = LoadLE64Fast(src) & ((uint64_t{1} << periodBits) - 1);
  for (unsigned shift = periodBits; shift < 64; shift *= 2) pattern |= pattern << shift;
  const size_t step = 8 - 8 % distance;
  for (size_t k = 0; k < length; k += step) StoreLE64Fast(dst + k, pattern);
}

class Decoder {
 public:
  Decoder(const uint8_t* in, size_t inSize, size_t start, uint8_t* out, size_t outSize)
      : in_(in), inSize_(inSize), ip_(start), out_(out), outSize_(outSize) {}

  void Run() {
    RunFast();
    RunChecked();
  }

 private:
  // Stops at the end command or when a command could reach either end. The
  // cursors live in locals: stores through the output could alias members.
  // The command's bytes come from one 32-bit load; only literal runs take
  // a branch of their own.
  void RunFast() {
    if (inSize_ - ip_ < kFastInputMargin || outSize_ - op_ < kFastOutputMargin) return;
    const uint8_t* ip = in_ + ip_;
    uint8_t* op = out_ + op_;
    const uint8_t* const inLast = in_ + inSize_ - kFastInputMargin;
    const uint8_t* const outLast = out_ + outSize_ - kFastOutputMargin;
    while (ip <= inLast && op <= outLast) {
      const uint32_t word = LoadLE32Fast(ip);
      const uint32_t b0 = word & 0xFF;
      if (b0 >= kFirstLiteralRun) {
        if (b0 >= kFirstEnd) break;
        const size_t literals = LiteralRunLength(b0);
        ++ip;
        std::memcpy(op, ip, kWideLiteralCopy);
        for (size_t k = kWideLiteralCopy; k < literals; k += kWideLiteralCopy) {
          std::memcpy(op + k, ip + k, kWideLiteralCopy);
        }
        ip += literals;
        op += literals;
        continue;
      }
      const Command match = ParseMatchWord(word);
      ip += match.size;
      std::memcpy(op, ip, 4);  // 0-3 literals
      ip += match.literals;
      op += match.literals;
      if (match.distance > static_cast<size_t>(op - out_)) ThrowDistance(match.distance, op - out_);
      CopyMatchWide(op, match.distance, match.length);
      op += match.length;
    }
    ip_ = ip - in_;
    op_ = op - out_;
  }

  void RunChecked() {
    for (;;) {
      const size_t start = ip_;
      if (start == inSize_) {
        // No end command, but nothing is missing either.
        if (op_ == outSize_) return;
        ThrowTruncated(start);
      }
      if (inSize_ - start < CommandSize(in_[start])) ThrowTruncated(start);
      const Command command = ParseCommand(in_ + start);
      if (in_[start] >= kFirstEnd) return Finish(start, command.literals);
      ip_ += command.size;
      if (inSize_ - ip_ < command.literals) ThrowTruncated(start);
      if (outSize_ - op_ < command.literals + command.length) {
        ThrowPastDeclaredSize(start, outSize_);
      }
      std::memcpy(out_ + op_, in_ + ip_, command.literals);
      ip_ += command.literals;
      op_ += command.literals;
      if (command.length != 0) CopyMatchExact(command.distance, command.length);
    }
  }

  // The end command's literals complete the output; once it is complete
  // they are not needed.
  void Finish(size_t start, size_t literals) {
    if (op_ == outSize_) return;
    if (inSize_ - start - 1 < literals) ThrowTruncated(start);
    if (outSize_ - op_ < literals) ThrowPastDeclaredSize(start, outSize_);
    std::memcpy(out_ + op_, in_ + start + 1, literals);
    op_ += literals;
    if (op_ != outSize_) ThrowIncomplete(op_, outSize_);
  }

  void CopyMatchExact(size_t distance, size_t length) {
    if (distance > op_) ThrowDistance(distance, op_);
    uint8_t* dst = out_ + op_;
    const uint8_t* src = dst - distance;
    for (size_t k = 0; k < length; ++k) dst[k] = src[k];
    op_ += length;
  }

  const uint8_t* in_;
  size_t inSize_;
  size_t ip_;
  uint8_t* out_;
  size_t outSize_;
  size_t op_ = 0;
};

}  // namespace
}  // namespace compr

bool HasCompressedSignature(const uint8_t* data, size_t size) {
  return size >= 2 && LoadLE16(data) == compr::kSignatureLE;
}

std::optional<uint32_t> DeclaredUncompressedSize(const uint8_t* data, size_t size) {
  if (size < compr::kHeaderSize || !HasCompressedSignature(data, size)) return std::nullopt;
  return LoadBE24(data + compr::kSizeFieldOffset);
}

void DecompressBuffer(const uint8_t* source, size_t sourceLength, std::vector<uint8_t>& target) {
  using namespace compr;
  if (sourceLength >= 2 && source[1] != kMagic) {
    throw DataError("not compressed data: the second byte is not 0xFB");
  }
  const size_t start = sourceLength > 0 && (source[0] & kFlagExtraHeader)
                           ? kHeaderSize + kExtraHeaderSize
                           : kHeaderSize;
  if (sourceLength < start) {
    throw DataError("compressed data header is too short: " + std::to_string(sourceLength) +
                    " bytes");
  }
  const size_t declared = LoadBE24(source + kSizeFieldOffset);
  target.resize(declared);
  Decoder(source, sourceLength, start, target.data(), declared).Run();
}

std::vector<uint8_t> DecompressBuffer(const uint8_t* source, size_t sourceLength) {
  std::vector<uint8_t> target;
  DecompressBuffer(source, sourceLength, target);
  return target;
}

std::vector<uint8_t> DecompressBuffer(const std::vector<uint8_t>& source) {
  return DecompressBuffer(source.data(), source.size());
}

}  // namespace kfs
