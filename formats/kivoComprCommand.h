// Reading one command of a compressed stream, shared by the decoder and the
// join of segments (which reads back commands our own encoder wrote).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/Endian.h"
#include "formats/kivoComprFormat.h"

namespace kfs::compr {

// One command: its own bytes, the literals that follow them, then an optional
// match (length 0 for literal runs and the end command).
struct Command {
  size_t size;
  size_t literals;
  size_t length;
  size_t distance;
};

inline size_t CommandSize(uint8_t first) {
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
inline constexpr MatchFormTable kMatchForms;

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

}  // namespace kfs::compr
