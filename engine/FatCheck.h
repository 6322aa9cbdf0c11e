// The FAT compared with the archives: what CreateFat would write from them
// against what the FAT holds, entry by entry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/kivoint.h"

namespace kfs {

class TkivoFAT;

// What one slot of the file system has to say about its FAT entries.
struct SlotFacts {
  enum class State { kNoArchive, kMissing, kUnreadable, kChecked };
  State Status = State::kNoArchive;
  std::string Archive;  // the slot's archive name
  // For a checked archive, one per directory entry: its name and the FAT
  // entry CreateFat would build (nothing when its data could not be read).
  std::vector<std::string> Names;
  std::vector<std::optional<TFatEntry>> Expected;
};

// Reports every difference through problem, in slot and directory order,
// then the FAT entries no archive entry accounts for.
void CompareFat(const TkivoFAT& fat, const std::vector<SlotFacts>& slots,
                const std::function<void(const std::string&)>& problem);

}  // namespace kfs
