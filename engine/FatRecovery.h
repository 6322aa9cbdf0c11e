// The numbered archives of a game directory, found by their names: what a
// FAT is rebuilt from when the old one is gone, and what a check of the file
// system compares the FAT's slots with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfs {

struct NumberedArchive {
  int32_t Slot = 0;  // the number in the name
  std::string Name;  // as found in the directory
};

// The files zdata_00.big ... zdata_99.big in dir (letter case ignored), in
// slot order; where two names differ only in case, the first found counts.
std::vector<NumberedArchive> FindNumberedArchives(const std::string& dir);

}  // namespace kfs
