// CreateFat and CreateBhFiles: the FAT and the ".bh" files rebuilt from the
// archives as they are now.
#include "common/StrUtil.h"
#include "engine/FatExceptions.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoFATclass.h"

namespace kfs {

void TKFS::CreateFat() {
  if (!mounted_) return;
  Log(llHeading, "Creating new " + FatFileName);
  Log(llDetail, "We use " + Game.Title + " FAT");
  fat_->Clear();
  Log(llStep, "Rewriting " + FatFileName);
  Log(llSection, "create_fat");
  // Compiled once: a rule with a bad mask raises before anything changes.
  const FatExceptionRules rules(Game.FatExceptions);
  int32_t open = 0, done = 0;
  for (const auto& archive : bigs_) open += archive ? 1 : 0;
  for (int32_t slot = 0; slot < SlotCount(); ++slot) {
    TkivoBIG* archive = bigs_[slot].get();
    if (!archive) continue;
    const auto& entries = archive->Entries();
    for (int32_t i = 0; i < static_cast<int32_t>(entries.size()); ++i) {
      TFatEntry entry = archive->MakeFatEntry(i);
      rules.ApplyFatExceptions(entries[i].Name, entry, static_cast<int32_t>(entries[i].Size));
      fat_->AddEntry(slot, entry);
    }
    archive->Park();
    SetProgress(++done, open);
  }
  fat_->Save();
}

void TKFS::CreateBhFiles() {
  if (!mounted_) return;
  Log(llStep, "Creating new .bh files");
  for (int32_t slot = 0; slot < SlotCount(); ++slot) {
    if (!bigs_[slot]) continue;
    const std::string bh = ReplaceAll(ArchiveName(slot), ".big", ".bh");
    Log(llDetail, "Writing " + bh + "...");
    bigs_[slot]->WriteBhFile(fsDir_ + bh);
  }
}

}  // namespace kfs
