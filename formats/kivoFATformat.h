// Layout constants of the FAT index file (all numbers little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kfs::fat {

// First block: magic, reserved, slot count; then one name field per slot;
// then the second block: tail mark, entry size, entry count; then the entries
// and the tail mark once more.
inline constexpr char kMagic[] = "BFAT";
inline constexpr size_t kMagicSize = 4;
inline constexpr size_t kBlockSize = 12;
inline constexpr size_t kNameFieldSize = 16;
inline constexpr size_t kTailMarkSize = 4;

inline constexpr uint32_t kShortEntrySize = 12;
inline constexpr uint32_t kLongEntrySize = 20;

// Long entry: key (64), index, size, slot, compressed flag, 2 reserved bytes.
inline constexpr size_t kLongIndexOffset = 8;
inline constexpr size_t kLongSizeOffset = 12;
inline constexpr size_t kLongBigNoOffset = 16;
inline constexpr size_t kLongCompressedOffset = 17;

// Short entry: key (low 32), index (16), reserved byte, flag and slot byte, size.
inline constexpr size_t kShortIndexOffset = 4;
inline constexpr size_t kShortReservedOffset = 6;
inline constexpr size_t kShortSlotByteOffset = 7;
inline constexpr size_t kShortSizeOffset = 8;
inline constexpr uint8_t kShortCompressedBit = 0x80;
inline constexpr uint8_t kShortBigNoMask = 0x7F;
inline constexpr uint32_t kShortMaxIndex = 0xFFFF;

// A new FAT.
inline constexpr uint32_t kNewSlotCount = 100;
inline constexpr uint32_t kNewTailMark = 0xFFFFFFFF;
inline constexpr const char* kArchiveNamePattern = "zdata_%.2d.big";

}  // namespace kfs::fat
