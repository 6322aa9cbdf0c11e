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

// One command: its own bytes, the literals that follow them, then an optional
// match (length 0 for literal runs and the end command).
struct Command {
  size_t size;
  size_t literals;
  size_t length;
  size_t distance;
};

size_t CommandSize(uint8_t first) {
  if (first < kFirstMedium) return 2;
  if (first < kFirstLong) return 3;
  if (first < kFirstLiteralRun) return 4;
  return 1;
}

// Bytes of a literal run, from its command byte.
constexpr size_t LiteralRunLength(size_t b0) {
  return (b0 - kFirstLiteralRun + 1) * kLiteralRunUnit;
}

// What the first byte of a match command fixes of its length and distance.
// With the command's four bytes read as a big-endian word W (the fourth
// belongs to the next command unless the match is long), the length is
// lengthBase + (W & lengthMask) and the distance is
// distanceBase + ((W >> distanceShift) & distanceMask).
struct MatchForm {
  uint32_t distanceBase;
  uint32_t distanceMask;
  uint16_t lengthBase;
  uint8_t lengthMask;
  uint8_t distanceShift;
};

constexpr MatchForm MakeMatchForm(uint32_t b0) {
  if (b0 < kFirstMedium) {
    return {((b0 & 0x60) << 3) + 1, 0xFF, static_cast<uint16_t>(((b0 >> 2) & 7) + 3), 0, 16};
  }
  if (b0 < kFirstLong) return {1, 0x3FFF, static_cast<uint16_t>((b0 & 0x3F) + 4), 0, 8};
  return {((b0 & 0x10) << 12) + 1, 0xFFFF, static_cast<uint16_t>(((b0 & 0x0C) << 6) + 5), 0xFF, 8};
}

// One entry for every first byte of a match command, built at compile time.
struct MatchFormTable {
  MatchForm forms[kFirstLiteralRun];
  constexpr MatchFormTable() : forms() {
    for (uint32_t b0 = 0; b0 < kFirstLiteralRun; ++b0) forms[b0] = MakeMatchForm(b0);
  }
};
constexpr MatchFormTable kMatchForms;

// Decodes a match command whose bytes (and maybe the next command's) are the
// little-endian word. Nothing branches on the form: the forms follow one
// another in no order a branch predictor could learn. The table saves most of
// the work of the length and distance; the size and the literal count, which
// the next command's position waits for, are computed from the first bytes,
// which is quicker than a table load.
inline Command ParseMatchWord(uint32_t word) {
  const uint32_t b0 = word & 0xFF, b1 = (word >> 8) & 0xFF;
  const uint32_t isMedium = 0u - static_cast<uint32_t>(b0 >> 6 == 2);
  const uint32_t size = 2 + (b0 >> 7) + (b0 >> 6 == 3);
  const uint32_t literals = (b0 & 3 & ~isMedium) | (b1 >> 6 & isMedium);
  const MatchForm& form = kMatchForms.forms[b0];
  const uint32_t bigEndian = SwapBytes32(word);
  return {size, literals, form.lengthBase + (bigEndian & form.lengthMask),
          form.distanceBase + ((bigEndian >> form.distanceShift) & form.distanceMask)};
}

// Reads the CommandSize(p[0]) bytes at p.
inline Command ParseCommand(const uint8_t* p) {
  const size_t b0 = p[0];
  if (b0 < kFirstLiteralRun) {
    uint8_t bytes[4] = {};
    std::memcpy(bytes, p, CommandSize(p[0]));
    return ParseMatchWord(LoadLE32Fast(bytes));
  }
  if (b0 < kFirstEnd) return {1, LiteralRunLength(b0), 0, 0};
  return {1, b0 - kFirstEnd, 0, 0};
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
