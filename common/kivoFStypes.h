// Records and values shared between the subsystems.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfs {

// Level of a message sent through TEventer::Log; the run log decides what each
// one writes and counts.
enum TLogLevel : uint8_t {
  llHeading = 0,
  llStep = 1,
  llDetail = 2,
  llTrace = 3,
  llWarning = 4,
  llFatal = 5,
  llBreak = 6,
  llEchoOn = 7,
  llEchoOff = 8,
  llSection = 9,
};

// FAT file name of the current game: "kivo.fat" at start, then the current
// game's after the configuration is loaded. Written only by the program entry.
extern std::string FatFileName;

}  // namespace kfs
