// Loads the input as a FAT, looks every entry up again and saves it back.
// Damaged FATs may raise KfsError; nothing may crash or allocate wildly.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/Error.h"
#include "formats/kivoFATclass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fat_fuzz_" + std::to_string(getpid()) + ".fat";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  try {
    kfs::TkivoFAT fat(path, size % 2 ? "kivo08demo" : "kivo09");
    fat.Load();
    for (size_t i = 0; i < fat.Entries().size(); ++i) {
      const kfs::TFatEntry& entry = fat.Entries()[i];
      const int32_t found = fat.FindByBigAndIndex(entry.BigNo, entry.Index);
      if (found < 0 || static_cast<size_t>(found) > i) __builtin_trap();
    }
    for (const std::string& name : fat.ArchiveNames())
      if (kfs::IsUnsafeArchiveName(name)) __builtin_trap();
    fat.Save();
    // The count repair: what Save wrote loads back whole, with no repair.
    kfs::TkivoFAT again(path, fat.GameCodename());
    again.Load();
    if (again.Count() != fat.Count() || again.StoredCount() != fat.Count()) __builtin_trap();
  } catch (const kfs::KfsError&) {
  }
  std::remove(path.c_str());
  return 0;
}
