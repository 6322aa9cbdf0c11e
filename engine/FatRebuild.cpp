// CreateFat and CreateBhFiles: the FAT and the ".bh" files rebuilt from the
// archives as they are now.
#include "common/Error.h"
#include "common/StrUtil.h"
#include "engine/FatExceptions.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoFATclass.h"
#include "platform/Files.h"

namespace kfs {
namespace {

// The old FAT's entries of one slot, in their order.
std::vector<TFatEntry> OldEntriesOf(const TFatEntryAr& old, int32_t slot) {
  std::vector<TFatEntry> kept;
  for (const TFatEntry& entry : old)
    if (entry.BigNo == slot) kept.push_back(entry);
  return kept;
}

}  // namespace

// The entries one open archive gives, exception rules applied; raises when
// the archive cannot be read.
std::vector<TFatEntry> TKFS::BuildSlotEntries(TkivoBIG& archive,
                                              const FatExceptionRules& rules) const {
  const auto& entries = archive.Entries();
  std::vector<TFatEntry> built;
  built.reserve(entries.size());
  for (int32_t i = 0; i < static_cast<int32_t>(entries.size()); ++i) {
    TFatEntry entry = archive.MakeFatEntry(i);
    rules.ApplyFatExceptions(entries[i].Name, entry, static_cast<int32_t>(entries[i].Size));
    built.push_back(entry);
  }
  return built;
}

// An archive that exists but cannot be read keeps the entries the old FAT
// gives it: dropping them would make its files vanish from the game's index.
bool TKFS::KeepsOldEntries(int32_t slot) const {
  const std::string& name = ArchiveName(slot);
  return !bigs_[slot] && !name.empty() && platform::PathExists(fsDir_ + name);
}

void TKFS::CreateFat() {
  if (!mounted_) return;
  Log(llHeading, "Creating new " + FatFileName);
  Log(llDetail, "We use " + Game.Title + " FAT");
  const TFatEntryAr old = fat_->Entries();
  fat_->Clear();
  Log(llStep, "Rewriting " + FatFileName);
  Log(llSection, "create_fat");
  // Compiled once: a rule with a bad mask raises before anything changes.
  const FatExceptionRules rules(Game.FatExceptions);
  int32_t open = 0, done = 0;
  for (const auto& archive : bigs_) open += archive ? 1 : 0;
  for (int32_t slot = 0; slot < SlotCount(); ++slot) {
    TkivoBIG* archive = bigs_[slot].get();
    std::vector<TFatEntry> entries;
    bool keepOld = !archive && KeepsOldEntries(slot);
    if (archive) {
      try {
        entries = BuildSlotEntries(*archive, rules);
      } catch (const KfsError& error) {
        Log(llWarning, "Error reading " + ArchiveName(slot) + ": " + error.what());
        keepOld = true;
      }
      archive->Park();
      SetProgress(++done, open);
    }
    if (keepOld) {
      entries = OldEntriesOf(old, slot);
      if (!entries.empty())
        Log(slot == 0 ? llDetail : llWarning,
            Format("%s could not be read: its %d entries are kept as %s had them",
                   ArchiveName(slot).c_str(), static_cast<int>(entries.size()),
                   FatFileName.c_str()));
    }
    for (const TFatEntry& entry : entries) fat_->AddEntry(slot, entry);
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
