// The game's FAT exception rules, applied while the FAT is rebuilt.
#pragma once

#include <string>
#include <vector>

#include "common/FileMask.h"
#include "common/kivoFStypes.h"
#include "formats/kivoint.h"

namespace kfs {

class FatExceptionRules {
 public:
  // Compiles every mask once; raises on an invalid mask.
  explicit FatExceptionRules(const TFatExceptionTable& rules);
  // Applies the first rule whose mask matches name (letter case ignored):
  // its size, its compression flag, or the size as stored in the archive.
  void ApplyFatExceptions(const std::string& name, TFatEntry& entry, int32_t storedSize) const;

 private:
  const TFatExceptionTable& rules_;
  std::vector<FileMask> masks_;
};

}  // namespace kfs
