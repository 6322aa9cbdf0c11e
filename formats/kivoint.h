// FAT helpers shared by the archive and the index classes: the FAT entry
// record, the game-dependent entry size and the name key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Endian.h"  // SwapBytes32: big-endian <-> host order

namespace kfs {

// One FAT entry in memory, whatever layout it is stored in.
struct TFatEntry {
  int64_t Key = 0;
  int32_t Index = 0;  // position of the file in its archive's directory
  int32_t Size = 0;   // uncompressed size
  uint8_t BigNo = 0;  // archive slot
  uint8_t Compressed = 0;
  int64_t Reserved = 0;  // byte 6 of a short entry; 0 in built entries
};
using TFatEntryAr = std::vector<TFatEntry>;

// The game whose FAT uses the short 12-byte entries and 32-bit keys.
inline constexpr const char* kShortFatGame = "kivo08demo";

// 12 for the short-entry game (exact codename), else 20. Also the key width.
uint32_t FatEntrySize(const std::string& gameCodename);

uint32_t NameHashLow(std::string_view name);
uint32_t NameHashHigh(std::string_view name);

// The key under which the FAT lists a file: build-machine paths are mapped to
// their game paths first; a width of 12 keeps only the low 32 bits.
int64_t FatKey(const std::string& name, uint32_t width);

// The game path of a name stored under its build-machine path, or the name.
std::string MapBuildPath(const std::string& name);

}  // namespace kfs
