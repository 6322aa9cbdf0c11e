// Layout constants of FSH image containers (all numbers little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kfs::fsh {

// Header: magic, unused, entry count, unused; then per entry a 4-character
// tag and the offset of its first block from the start of the container.
inline constexpr char kMagic[] = "SHPI";
inline constexpr size_t kMagicSize = 4;
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kCountOffset = 8;
inline constexpr size_t kDirectoryRecordSize = 8;
inline constexpr size_t kTagSize = 4;

// Block: type code, 24-bit distance to the next block of the entry (0 ends
// the chain), body. The text + hash block's body is a 32-bit length (text
// length + 1) and the text.
inline constexpr size_t kBlockHeaderSize = 4;
inline constexpr uint8_t kTextHashBlock = 0x6F;
inline constexpr size_t kTextLengthSize = 4;

// A hash made here: "0x" and 8 lower-case hexadecimal digits.
inline constexpr const char* kHashFormat = "0x%.8x";

}  // namespace kfs::fsh
