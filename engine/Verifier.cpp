/*
 * Checks a game's file system, or one archive, and reports each problem as a counted warning.
 * VerifyFileSystem locks the directory, loads the FAT if it can, takes the slot names from the FAT
 * or from the numbered archives found, and sums their sizes as the progress total. Each slot's
 * archive is checked through one shared worker pool, its .bh file is compared, and the FAT entries
 * it should have are computed. When a FAT was loaded, those facts are compared with it. The
 * checkers report back through AddProgress and Problem, and totals_ gathers the counts for
 * LogTotals.
 */
#include "engine/Verifier.h"

#include "common/Error.h"
#include "common/StrUtil.h"
#include "common/WorkerPool.h"
#include "engine/ArchiveCheck.h"
#include "engine/FatCheck.h"
#include "engine/FatExceptions.h"
#include "engine/FatRecovery.h"
#include "formats/kivoBIGdirectory.h"
#include "formats/kivoFATclass.h"
#include "formats/kivoFATformat.h"
#include "platform/FileStream.h"
#include "platform/Files.h"
#include "progress/Eventer.h"

namespace kfs {
namespace {

// The progress bar counts in steps of this many parts of the whole.
constexpr int64_t kProgressSteps = 10000;

// Zero when the file cannot be opened, so such an archive adds nothing to the progress total.
int64_t FileSize(const std::string& path) {
  try {
    return platform::File::Open(path, platform::Access::Read, platform::Share::kReadWrite).Size();
  } catch (const KfsError&) {
    return 0;
  }
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  return platform::FileStream(
             platform::File::Open(path, platform::Access::Read, platform::Share::kReadWrite))
      .ReadAll();
}

// The FAT entries CreateFat would build from the archive as checked.
SlotFacts ExpectedEntries(const ArchiveCheck& check, const std::string& name, const TGame& game,
                          const FatExceptionRules& rules) {
  SlotFacts facts;
  facts.Status = SlotFacts::State::kChecked;
  facts.Archive = name;
  const uint32_t keyWidth = FatEntrySize(game.Codename);
  for (size_t i = 0; i < check.Entries.size(); ++i) {
    const TBigEntry& entry = check.Entries[i];
    facts.Names.push_back(entry.Name);
    // An unreadable entry still gets a default entry, so Expected stays aligned index for index
    // with Names.
    if (!check.Checked[i].Readable) {
      facts.Expected.emplace_back();
      continue;
    }
    TFatEntry expected =
        FatEntryOf(entry.Name, static_cast<int32_t>(i), check.Checked[i], keyWidth);
    rules.ApplyFatExceptions(entry.Name, expected, static_cast<int32_t>(entry.Size));
    facts.Expected.push_back(expected);
  }
  return facts;
}

}  // namespace

// One pool of threads serves every archive this Verifier checks.
Verifier::Verifier(TEventer* eventer, unsigned threads)
    : eventer_(eventer), pool_(std::make_unique<WorkerPool>(threads)) {}

Verifier::~Verifier() = default;

void Verifier::Log(uint8_t level, const std::string& text) const {
  if (eventer_) eventer_->Log(this, level, text);
}

// Every checker and comparison callback routes here, so each reported problem is counted.
void Verifier::Problem(const std::string& text) {
  ++totals_.Problems;
  Log(llWarning, text);
}

// Bytes done are clamped to the total and scaled to 10000 steps, so 250 of 1000 bytes reports
// 2500. With no known total nothing is reported, which also avoids dividing by zero.
void Verifier::AddProgress(int64_t bytes) {
  progressDone_ += bytes;
  if (eventer_ && progressTotal_ > 0)
    eventer_->SetProgress(static_cast<int32_t>(std::min(progressDone_, progressTotal_) *
                                               kProgressSteps / progressTotal_),
                          static_cast<int32_t>(kProgressSteps));
}

// A missing or unloadable FAT is a problem and gives null, and the check goes on without it. A
// wrong stored count is reported, but the FAT is still used.
std::unique_ptr<TkivoFAT> Verifier::LoadFat(const std::string& dir, const TGame& game) {
  const std::string path = dir + FatFileName;
  if (!platform::FileExists(path)) {
    Problem(path + " not found (\"-fix\" builds a new one from the archives)");
    return nullptr;
  }
  auto fat = std::make_unique<TkivoFAT>(path, game.Codename);
  fat->Eventer = eventer_;
  try {
    fat->Load();
  } catch (const KfsError& error) {
    Problem(error.what());
    return nullptr;
  }
  if (fat->StoredCount() != fat->Count())
    Problem(Format("%s: its entry count says %u, the file holds %u entries", path.c_str(),
                   fat->StoredCount(), fat->Count()));
  return fat;
}

// The FAT's slot names; without a FAT, the numbered archives found.
std::vector<std::string> Verifier::SlotNames(const std::string& dir, const TkivoFAT* fat) const {
  if (fat) return fat->ArchiveNames();
  // kNewSlotCount names, left empty where no numbered archive was found.
  std::vector<std::string> names(fat::kNewSlotCount);
  for (const NumberedArchive& archive : FindNumberedArchives(dir))
    names[static_cast<size_t>(archive.Slot)] = archive.Name;
  return names;
}

// asUsual turns a DataError on opening into a detail rather than a problem, while a KfsError is
// always a problem. Totals grow only when the archive was read.
bool Verifier::CheckOne(const std::string& path, const std::string& name, bool asUsual,
                        ArchiveCheck& check) {
  ArchiveChecker checker(
      *pool_, [this](const std::string& text) { Problem(text); },
      [this](int64_t bytes) { AddProgress(bytes); });
  Log(llStep, "Checking " + name);
  try {
    check = checker.Check(path, name);
  } catch (const DataError& error) {
    // Slot 0 of a game holds no regular archive.
    if (asUsual)
      Log(llDetail, "Error opening " + name + ": " + error.what() + " (as usual)");
    else
      Problem("Error opening " + name + ": " + error.what());
    return false;
  } catch (const KfsError& error) {
    Problem("Error opening " + name + ": " + error.what());
    return false;
  }
  ++totals_.Archives;
  totals_.Entries += static_cast<int64_t>(check.Entries.size());
  totals_.Bytes += check.Bytes;
  return true;
}

void Verifier::CheckBhFile(const std::string& dir, const std::string& name,
                           const ArchiveCheck& check) {
  // Every ".big" in the name becomes ".bh", so "data1.big" gives "data1.bh", which must equal byte
  // for byte what BhFileBytes builds from the entries.
  const std::string bh = ReplaceAll(name, ".big", ".bh");
  if (!platform::FileExists(dir + bh)) {
    Problem(bh + " is missing");
    return;
  }
  try {
    if (ReadWholeFile(dir + bh) != BhFileBytes(check.Entries, name))
      Problem(bh + " does not match " + name);
  } catch (const KfsError& error) {
    Problem(bh + ": " + error.what());
  }
}

SlotFacts Verifier::CheckSlot(const std::string& dir, int32_t slot, const std::string& name,
                              const TGame& game) {
  // An empty slot name returns facts with the default status. .bh problems are only reported and
  // do not change the status.
  SlotFacts facts;
  facts.Archive = name;
  if (name.empty()) return facts;
  if (!platform::FileExists(dir + name)) {
    facts.Status = SlotFacts::State::kMissing;
    return facts;
  }
  ArchiveCheck check;
  if (!CheckOne(dir + name, name, slot == 0, check)) {
    facts.Status = SlotFacts::State::kUnreadable;
    return facts;
  }
  CheckBhFile(dir, name, check);
  const FatExceptionRules rules(game.FatExceptions);
  return ExpectedEntries(check, name, game, rules);
}

void Verifier::VerifyFileSystem(const std::string& dir, const TGame& game) {
  Log(llHeading, "Verifying FS at '" + dir + "'");
  Log(llSection, "verify");
  const platform::DirectoryLock lock(dir);
  const std::unique_ptr<TkivoFAT> fat = LoadFat(dir, game);
  const std::vector<std::string> names = SlotNames(dir, fat.get());
  // All sizes are summed before any check, so progress is measured against the whole file system.
  for (const std::string& name : names)
    if (!name.empty()) progressTotal_ += FileSize(dir + name);
  std::vector<SlotFacts> slots;
  for (size_t slot = 0; slot < names.size(); ++slot)
    slots.push_back(CheckSlot(dir, static_cast<int32_t>(slot), names[slot], game));
  if (fat) {
    Log(llStep, "Comparing " + FatFileName + " with the archives");
    CompareFat(*fat, slots, [this](const std::string& text) { Problem(text); });
  }
  LogTotals();
}

// A lone archive gets no FAT or .bh comparison and is never checked as usual. The totals are
// logged whether it could be read or not.
void Verifier::VerifyArchive(const std::string& path) {
  Log(llHeading, "Verifying " + path);
  Log(llSection, "verify");
  progressTotal_ = FileSize(path);
  ArchiveCheck check;
  CheckOne(path, path, false, check);
  LogTotals();
}

void Verifier::LogTotals() {
  Log(llHeading,
      Format("Checked %d archives, %lld entries, %lld bytes: %lld problems", totals_.Archives,
             static_cast<long long>(totals_.Entries), static_cast<long long>(totals_.Bytes),
             static_cast<long long>(totals_.Problems)));
}

}  // namespace kfs
