/*
 * Computes the key under which a FAT lists a file, and the entry size a game uses. A name first
 * goes through MapBuildPath, which swaps listed build-machine paths for their game paths. The low
 * 32 bits of the key come from NameHashLow, and for 20-byte entries NameHashHigh supplies the bits
 * above them.
 */
#include "formats/kivoint.h"

#include <array>
#include <utility>

namespace kfs {
namespace {

// Some archives keep a few files under the path they had on the makers' build
// machines; the game looks them up by their game path.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kBuildPathTable{{
    {"D:/KIVO/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"D:/KIVO/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"E:/Demo/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"E:/Demo/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"c:/KIVOCG/Euro/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"c:/KIVOCG/Euro/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"e:/KIVO/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"e:/KIVO/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"C:/KIVO/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"C:/KIVO/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"C:/KIVO/pc/obj/compressed/script.bin", "data/cmn/be/script.bin"},
    {"E:/PCDemo/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"E:/PCDemo/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"E:/DEMO/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"E:/DEMO/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"C:/WC-Demo/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"C:/WC-Demo/pc/obj/compressed/gfescene.cs", "data/gfescene.cs"},
    {"C:/WC-Mainline/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"C:/WC-Mainline/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"C:/WC-Mainline/pc/obj/compressed/gfescene.cs", "data/gfescene.cs"},
    {"d:/cl2/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"d:/cl2/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
}};

// Only names holding one of these drive strings can be build paths.
constexpr std::array<std::string_view, 6> kDriveMarks{"D:", "E:", "e:", "c:", "C:", "d:"};

// This is a plain substring test: a mark anywhere in the name counts. It only filters names before
// the exact table lookup in MapBuildPath.
bool HasDriveMark(const std::string& name) {
  for (std::string_view mark : kDriveMarks)
    if (name.find(mark) != std::string::npos) return true;
  return false;
}

}  // namespace

uint32_t FatEntrySize(const std::string& gameCodename) {
  return gameCodename == kShortFatGame ? 12 : 20;
}

uint32_t NameHashLow(std::string_view name) {
  uint32_t h = 0x47B8A2;
  // The arithmetic wraps modulo 2^32, so long names cannot overflow.
  for (unsigned char c : name) h = (h + c) * 33u;
  return h;
}

uint32_t NameHashHigh(std::string_view name) {
  const size_t n = name.size();
  // Starts from the name length modulo 8 and walks the name from its last character backwards. h
  // is kept below 256 after every step, so the result is a single byte. An empty name returns 226.
  uint32_t h = 226 + 64 * static_cast<uint32_t>(n % 8);
  uint32_t multiplier = 97;
  for (size_t i = 1; i <= n; ++i) {
    const auto c = static_cast<unsigned char>(name[n - i]);
    h += c * multiplier;
    // The multiplier steps by 32, modulo 256, only from the second character on, so the last two
    // characters both use 97.
    if (i > 1) {
      multiplier += 32;
      if (multiplier >= 256) multiplier -= 256;
    }
    h %= 256;
  }
  return h;
}

std::string MapBuildPath(const std::string& name) {
  if (!HasDriveMark(name)) return name;
  for (const auto& [buildPath, gamePath] : kBuildPathTable)
    if (name == buildPath) return std::string(gamePath);
  return name;
}

int64_t FatKey(const std::string& name, uint32_t width) {
  const std::string mapped = MapBuildPath(name);
  const uint64_t low = NameHashLow(mapped);
  // With width 12 only the low 32 bits remain, so such keys are never negative.
  if (width == 12) return static_cast<int64_t>(low);
  return static_cast<int64_t>((static_cast<uint64_t>(NameHashHigh(mapped)) << 32) | low);
}

}  // namespace kfs
