// The read-only services on a mounted file system: extraction of every file
// and the file list against the FAT.
#include "common/StrUtil.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoFATclass.h"

namespace kfs {

void TKFS::ExtractFileSystem(const std::string& targetDir, bool decompress) {
  Log(llHeading, "Unpacking FS");
  for (const auto& archive : bigs_) {
    if (!archive) continue;
    Log(llStep, "Extracting " + archive->FileName());
    archive->ExtractAll(targetDir, decompress);
    archive->Park();
  }
}

std::vector<std::string> TKFS::FileList(bool all) {
  std::vector<std::string> lines = {
      "BigNo ; FileName ; Size ; FAT Size ; Compr ; FAT Compr ; FSH Hash"};
  if (!mounted_) return lines;
  for (int32_t slot = 0; slot < SlotCount(); ++slot) {
    TkivoBIG* archive = bigs_[slot].get();
    if (!archive) continue;
    for (int32_t i = 0; i < static_cast<int32_t>(archive->Entries().size()); ++i) {
      const std::string& name = archive->Entries()[i].Name;
      int32_t found = fat_->FindByName(name);
      const bool byPosition = found < 0;
      if (byPosition) found = fat_->FindByBigAndIndex(slot, i);
      const TFatEntry built = archive->MakeFatEntry(i);
      const char* compr = built.Compressed == 1 ? "cpr" : "raw";
      const TFatEntry* record = found >= 0 ? &fat_->Entries()[found] : nullptr;
      const int32_t fatSize = record ? record->Size : -1;
      const char* fatCompr = !record ? "???" : record->Compressed == 1 ? "cpr" : "raw";
      // Without all, an entry is listed only if its size or compression differs from the record or
      // it was found by position, so an entry missing by name is always listed.
      if (!all && built.Size == fatSize && std::string(compr) == fatCompr && !byPosition) continue;
      // The key this name gets with the FAT's entry size, shown beside the stored key.
      const uint64_t key = static_cast<uint64_t>(FatKey(name, fat_->EntrySize()));
      // Without any record there is no stored key to show: 0 stands for none.
      const uint64_t fatKey = record ? static_cast<uint64_t>(record->Key) : 0;
      // %.2d pads the slot to two digits, so slot 3 prints as 03; both keys print in hexadecimal.
      std::string line =
          Format("%.2d ; %s ; %d ; %d ; %s ; %s ; %llX ; %llX", slot, name.c_str(), built.Size,
                 fatSize, compr, fatCompr, static_cast<unsigned long long>(key),
                 static_cast<unsigned long long>(fatKey));
      if (byPosition) line += " ; *";
      lines.push_back(line);
    }
    archive->Park();
  }
  return lines;
}

}  // namespace kfs
