// Loads the input as a FAT, looks every entry up again, saves it, and loads
// the saved file again: it must hold what was saved, and saving that gives
// the same bytes. Damaged FATs may raise KfsError; nothing may crash or
// allocate wildly.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/Error.h"
#include "formats/kivoFATclass.h"
#include "fuzz/FuzzInput.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool SameEntries(const kfs::TkivoFAT& a, const kfs::TkivoFAT& b) {
  if (a.Count() != b.Count()) return false;
  for (size_t i = 0; i < a.Entries().size(); ++i) {
    const kfs::TFatEntry& x = a.Entries()[i];
    const kfs::TFatEntry& y = b.Entries()[i];
    if (x.Key != y.Key || x.Index != y.Index || x.Size != y.Size || x.BigNo != y.BigNo ||
        x.Compressed != y.Compressed || x.Reserved != y.Reserved)
      return false;
  }
  return true;
}

bool SameLayout(const kfs::TkivoFAT& a, const kfs::TkivoFAT& b) {
  return a.ArchiveNames() == b.ArchiveNames() && a.SlotCount() == b.SlotCount() &&
         a.EntrySize() == b.EntrySize() && a.HeaderReserved() == b.HeaderReserved() &&
         a.TailMark() == b.TailMark();
}

// The saved FAT, loaded again and saved once more.
void CheckReload(const kfs::TkivoFAT& saved, const std::string& path, const char* game) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  kfs::TkivoFAT again(path, game);
  again.Load();  // what Save wrote must load
  // The count repair: the saved count is the count of the entries held.
  if (again.StoredCount() != again.Count()) __builtin_trap();
  if (!SameEntries(saved, again) || !SameLayout(saved, again)) __builtin_trap();
  again.Save();
  if (ReadFile(path) != bytes) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInputFile("fat_fuzz", ".fat", data, size);
  if (path.empty()) return 0;
  const char* game = size % 2 ? "kivo08demo" : "kivo09";
  bool saved = false;
  kfs::TkivoFAT fat(path, game);
  try {
    fat.Load();
    for (size_t i = 0; i < fat.Entries().size(); ++i) {
      const kfs::TFatEntry& entry = fat.Entries()[i];
      const int32_t found = fat.FindByBigAndIndex(entry.BigNo, entry.Index);
      if (found < 0 || static_cast<size_t>(found) > i) __builtin_trap();
    }
    for (const std::string& name : fat.ArchiveNames())
      if (kfs::IsUnsafeArchiveName(name)) __builtin_trap();
    fat.Save();
    saved = true;
  } catch (const kfs::KfsError&) {
  }
  if (saved) CheckReload(fat, path, game);
  std::remove(path.c_str());
  return 0;
}
