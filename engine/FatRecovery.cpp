// "-fix" when the FAT is missing or damaged: the damaged file is kept under a
// name of its own, and a new FAT is built from the numbered archives found in
// the directory.
#include "engine/FatRecovery.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoFATclass.h"
#include "platform/Files.h"

namespace kfs {
namespace {

constexpr const char* kArchivePattern = "zdata_??.big";
constexpr int kMaxDamagedCopies = 1000;

std::optional<int32_t> SlotOfName(const std::string& name) {
  // "zdata_" is six characters; the two digits follow.
  if (name.size() != 12 || !std::isdigit(static_cast<unsigned char>(name[6])) ||
      !std::isdigit(static_cast<unsigned char>(name[7])))
    return std::nullopt;
  return (name[6] - '0') * 10 + (name[7] - '0');
}

}  // namespace

std::vector<NumberedArchive> FindNumberedArchives(const std::string& dir) {
  std::vector<NumberedArchive> found;
  for (const std::string& name : platform::FindFiles(dir, kArchivePattern)) {
    const std::optional<int32_t> slot = SlotOfName(name);
    if (!slot) continue;
    const bool taken = std::any_of(found.begin(), found.end(),
                                   [&](const NumberedArchive& a) { return a.Slot == *slot; });
    if (!taken) found.push_back({*slot, name});
  }
  std::sort(found.begin(), found.end(),
            [](const NumberedArchive& a, const NumberedArchive& b) { return a.Slot < b.Slot; });
  return found;
}

bool TKFS::MountForRepair() {
  const std::string fatPath = fsDir_ + FatFileName;
  const bool fatExists = platform::PathExists(fatPath);
  if (!fatExists && FindNumberedArchives(fsDir_).empty()) return false;
  // Taken first: another run holding the directory is no damaged FAT.
  fsLock_ = std::make_unique<platform::DirectoryLock>(fsDir_);
  if (fatExists) {
    try {
      Mount();
      if (mounted_) return true;
      throw KfsError(fatPath + " is no file");
    } catch (const KfsError& error) {
      Log(llWarning, error.what());
    }
  }
  const std::vector<NumberedArchive> archives = FindNumberedArchives(fsDir_);
  if (archives.empty()) return false;
  RecoverFat(fatExists, archives);
  return true;
}

void TKFS::RecoverFat(bool fatExists, const std::vector<NumberedArchive>& archives) {
  Log(llHeading, "Rebuilding " + FatFileName + " from the archives in '" + fsDir_ + "'");
  if (fatExists) KeepDamagedFat();
  fat_ = std::make_unique<TkivoFAT>(fsDir_ + FatFileName, Game.Codename);
  fat_->Eventer = Eventer;
  fat_->InitNew();
  for (const NumberedArchive& archive : archives)
    fat_->SetArchiveName(static_cast<uint32_t>(archive.Slot), archive.Name);
  if (!fatExists) Log(llWarning, fsDir_ + FatFileName + " not found");
  Log(llWarning, Format("A new %s is built from the %d archives found", FatFileName.c_str(),
                        static_cast<int>(archives.size())));
  OpenArchives();
}

// Copied, never moved or overwritten: the new FAT then replaces the old file
// in one step, so that nothing is lost whatever fails on the way.
void TKFS::KeepDamagedFat() {
  const std::string fatPath = fsDir_ + FatFileName;
  for (int number = 1; number <= kMaxDamagedCopies; ++number) {
    const std::string name =
        FatFileName + ".damaged" + (number == 1 ? std::string() : std::to_string(number));
    std::optional<platform::File> copy =
        platform::File::CreateNew(fsDir_ + name, platform::Share::kExclusive);
    if (!copy) continue;
    try {
      platform::File damaged =
          platform::File::Open(fatPath, platform::Access::Read, platform::Share::kReadWrite);
      platform::CopyRange(damaged, *copy, 0, damaged.Size());
      copy->Sync();
    } catch (...) {
      copy->Close();
      platform::DeleteFile(fsDir_ + name);
      throw;
    }
    Log(llWarning, "The damaged " + FatFileName + " is kept as " + name);
    return;
  }
  throw KfsError("No free name to keep the damaged " + fatPath);
}

}  // namespace kfs
