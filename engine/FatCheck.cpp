/*
 * Compares a loaded FAT with the entries the checked archives would give it, and reports each
 * difference as text. FatComparison indexes the FAT's entries once, by packed slot-and-index
 * position and by key. It flags each entry once that entry accounts for a directory entry, so no
 * entry is claimed twice. CompareFat feeds it the checked slots in order, then has it report the
 * FAT entries left unclaimed, judged by the state of the slot they name.
 */
#include "engine/FatCheck.h"

#include <unordered_map>

#include "common/StrUtil.h"
#include "common/kivoFStypes.h"
#include "formats/kivoFATclass.h"
#include "formats/kivoFATformat.h"

namespace kfs {
namespace {

using Report = std::function<void(const std::string&)>;

// Slot goes in the high 32 bits and index in the low 32; both pass through uint32_t so a negative
// value does not spread its sign: slot 2, index 5 gives 0x0000000200000005.
uint64_t PositionOf(int32_t slot, int32_t index) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(slot)) << 32) | static_cast<uint32_t>(index);
}

// The short layout stores the key's low half only.
int64_t StoredKey(int64_t key, uint32_t entrySize) {
  // Compared as the FAT holds it: with short entries, a key 0x123456789 is matched as 0x23456789.
  return entrySize == fat::kShortEntrySize ? (key & 0xFFFFFFFFLL) : key;
}

class FatComparison {
 public:
  FatComparison(const TkivoFAT& fat, const Report& problem) : fat_(fat), problem_(problem) {
    const TFatEntryAr& entries = fat.Entries();
    matched_.assign(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
      byPosition_.emplace(PositionOf(entries[i].BigNo, entries[i].Index), i);
      byKey_.emplace(entries[i].Key, i);
    }
  }

  void CompareSlot(int32_t slot, const SlotFacts& facts) {
    // Entries at their own place first, so that a misplaced one is told from
    // another file's entry.
    std::vector<size_t> unplaced;
    for (size_t i = 0; i < facts.Expected.size(); ++i) {
      if (!facts.Expected[i]) continue;
      const auto found = byPosition_.find(PositionOf(slot, static_cast<int32_t>(i)));
      // A FAT entry counts as at its place only if nothing claimed it yet and its key equals the
      // expected one; a same-place entry with another key is left to FindElsewhere.
      if (found != byPosition_.end() && !matched_[found->second] &&
          fat_.Entries()[found->second].Key == Key(*facts.Expected[i]))
        CompareFields(found->second, *facts.Expected[i], facts, i);
      else
        unplaced.push_back(i);
    }
    for (const size_t i : unplaced) FindElsewhere(slot, *facts.Expected[i], facts, i);
  }

  void ReportUnmatched(const std::vector<SlotFacts>& slots) {
    std::vector<int32_t> missingCount(slots.size(), 0);
    const TFatEntryAr& entries = fat_.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      if (matched_[i]) continue;
      const TFatEntry& entry = entries[i];
      const auto slot = static_cast<size_t>(entry.BigNo);
      // A negative BigNo becomes a huge value here and falls in this first case; entries of an
      // unreadable slot match no branch and go unreported.
      if (slot >= slots.size() || slots[slot].Status == SlotFacts::State::kNoArchive) {
        problem_(Format("%s: entry %d names slot %d, which has no archive", FatFileName.c_str(),
                        static_cast<int>(i), entry.BigNo));
      } else if (slots[slot].Status == SlotFacts::State::kMissing) {
        // Only counted here, so one line per missing archive follows the loop instead of one per
        // entry.
        ++missingCount[slot];
      } else if (slots[slot].Status == SlotFacts::State::kChecked &&
                 !Unjudged(slots[slot], entry.Index)) {
        problem_(Format("%s: entry %d (slot %d, index %d) has no file in %s", FatFileName.c_str(),
                        static_cast<int>(i), entry.BigNo, entry.Index,
                        slots[slot].Archive.c_str()));
      }
    }
    for (size_t slot = 0; slot < slots.size(); ++slot)
      if (missingCount[slot] > 0)
        problem_(Format("%s is missing: %s lists %d files in it", slots[slot].Archive.c_str(),
                        FatFileName.c_str(), missingCount[slot]));
  }

 private:
  int64_t Key(const TFatEntry& expected) const { return StoredKey(expected.Key, fat_.EntrySize()); }

  // An entry whose data could not be read has no FAT entry to compare with.
  static bool Unjudged(const SlotFacts& facts, int32_t index) {
    // An index outside the directory is not unjudged, so such an entry is reported as having no
    // file.
    return index >= 0 && static_cast<size_t>(index) < facts.Expected.size() &&
           !facts.Expected[index];
  }

  void CompareFields(size_t at, const TFatEntry& expected, const SlotFacts& facts, size_t i) {
    // Claimed even when fields differ, so the entry is neither reported unmatched nor found again
    // by key.
    matched_[at] = true;
    const TFatEntry& stored = fat_.Entries()[at];
    if (stored.Size != expected.Size)
      problem_(Format("%s: %s: %s gives the size %d, the archive %d", facts.Archive.c_str(),
                      facts.Names[i].c_str(), FatFileName.c_str(), stored.Size, expected.Size));
    if (stored.Compressed != expected.Compressed)
      problem_(Format("%s: %s: %s says %s, the archive holds it %s", facts.Archive.c_str(),
                      facts.Names[i].c_str(), FatFileName.c_str(),
                      stored.Compressed ? "compressed" : "not compressed",
                      expected.Compressed ? "compressed" : "uncompressed"));
  }

  void FindElsewhere(int32_t slot, const TFatEntry& expected, const SlotFacts& facts, size_t i) {
    const std::string& name = facts.Names[i];
    // A key may occur in several FAT entries; the first unclaimed one is taken as this file's
    // entry, placed elsewhere.
    const auto range = byKey_.equal_range(Key(expected));
    for (auto it = range.first; it != range.second; ++it) {
      if (matched_[it->second]) continue;
      const TFatEntry& stored = fat_.Entries()[it->second];
      problem_(Format("%s: %s is at index %d, %s gives slot %d, index %d", facts.Archive.c_str(),
                      name.c_str(), static_cast<int>(i), FatFileName.c_str(), stored.BigNo,
                      stored.Index));
      matched_[it->second] = true;
      return;
    }
    // No unclaimed entry has the key, but a free entry at the file's own position means that place
    // carries a key that does not fit the name.
    const auto found = byPosition_.find(PositionOf(slot, static_cast<int32_t>(i)));
    if (found != byPosition_.end() && !matched_[found->second]) {
      problem_(Format(
          "%s: %s: the key of %s's entry for slot %d, index %d does not match the "
          "name",
          facts.Archive.c_str(), name.c_str(), FatFileName.c_str(), slot, static_cast<int>(i)));
      matched_[found->second] = true;
      return;
    }
    problem_(facts.Archive + ": " + name + " is not in " + FatFileName);
  }

  const TkivoFAT& fat_;
  const Report& problem_;
  std::vector<bool> matched_;
  std::unordered_multimap<uint64_t, size_t> byPosition_;
  std::unordered_multimap<int64_t, size_t> byKey_;
};

}  // namespace

void CompareFat(const TkivoFAT& fat, const std::vector<SlotFacts>& slots, const Report& problem) {
  FatComparison comparison(fat, problem);
  for (size_t slot = 0; slot < slots.size(); ++slot)
    if (slots[slot].Status == SlotFacts::State::kChecked)
      comparison.CompareSlot(static_cast<int32_t>(slot), slots[slot]);
  comparison.ReportUnmatched(slots);
}

}  // namespace kfs
