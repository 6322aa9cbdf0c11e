// Layout constants of BIG archives and their ".bh" companions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kfs::big {

// Archive header: magic, archive size (little-endian), entry count and header
// length (big-endian). The directory follows at kHeaderSize.
inline constexpr char kMagicBIGF[] = "BIGF";
inline constexpr char kMagicBIG4[] = "BIG4";
inline constexpr size_t kMagicSize = 4;
inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kArchiveSizeOffset = 4;
inline constexpr size_t kCountOffset = 8;
inline constexpr size_t kHeaderLengthOffset = 12;

// Directory record: offset and size (big-endian), then the name and a zero byte.
inline constexpr size_t kRecordNumbersSize = 8;
inline constexpr size_t kRecordMinSize = kRecordNumbersSize + 1;

// Slots are rounded up to this; so is the directory area.
inline constexpr int64_t kSlotAlignment = 256;

// Offsets and sizes are unsigned 32-bit numbers.
inline constexpr int64_t kMaxArchiveSize = 0xFFFFFFFFLL;

// ".bh" companion: magic, size (little-endian), count and size (big-endian),
// then offset and size of each entry (big-endian).
inline constexpr char kMagicBINF[] = "BINF";
inline constexpr size_t kBhHeaderSize = 16;
inline constexpr size_t kBhRecordSize = 8;

// Longest zero fill of an in-place replacement; the rest of the slot keeps its
// old bytes.
inline constexpr size_t kZeroBlockSize = 131071;

// Start of a compressed stream and the size of its header.
inline constexpr uint8_t kCompressedMark0 = 0x10;
inline constexpr uint8_t kCompressedMark1 = 0xFB;
inline constexpr size_t kCompressedHeaderSize = 5;

}  // namespace kfs::big
