// Engine life: construction, mounting the file system and loose archives,
// and the orderly close.
#include <exception>

#include "common/Error.h"
#include "engine/TaskLog.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoFATclass.h"
#include "platform/Files.h"
#include "progress/Eventer.h"

namespace kfs {

// Codename for loose archives and for archives the engine creates.
static constexpr const char* kLooseArchiveGame = "kivo09";

TKFS::TKFS(std::string fsDir) : fsDir_(std::move(fsDir)) {}

TKFS::~TKFS() {
  // The FAT first, then the archives in slot order, then the loose ones: an
  // archive that was compressed is compressed again as it closes.
  fat_.reset();
  for (auto& archive : bigs_) archive.reset();
  for (auto& archive : mounts_) archive.reset();
  bigTasks_.clear();
  mountTasks_.clear();
  // A run that ended on an error leaves no temporary file behind.
  for (const std::string& name : tempFiles_) platform::DeleteFile(name);
  fsLock_.reset();
}

void TKFS::Log(uint8_t level, const std::string& text) const {
  if (Eventer) Eventer->Log(this, level, text);
}

void TKFS::TaskWarning(const TTask& task, const std::string& text) const {
  LogTaskWarning(Eventer, this, task, text);
}

void TKFS::SetProgress(int32_t position, int32_t total) const {
  if (Eventer) Eventer->SetProgress(position, total);
}

int32_t TKFS::SlotCount() const {
  return static_cast<int32_t>(bigs_.size());
}

std::string TKFS::ArchiveName(int32_t slot) const {
  return fat_ && slot >= 0 && slot < SlotCount() ? fat_->ArchiveNames()[slot] : std::string();
}

void TKFS::Mount() {
  if (fsDir_.empty()) {
    mounted_ = false;
    Log(llDetail, "No_file_system mode");
    return;
  }
  Log(llHeading, "Mounting FS at '" + fsDir_ + "'");
  if (!platform::FileExists(fsDir_ + FatFileName)) {
    mounted_ = false;
    Log(llDetail, "No file system found");
    return;
  }
  Log(llSection, "mount");
  if (!fsLock_) fsLock_ = std::make_unique<platform::DirectoryLock>(fsDir_);
  Log(llStep, "Loading " + FatFileName);
  fat_ = std::make_unique<TkivoFAT>(fsDir_ + FatFileName, Game.Codename);
  fat_->Eventer = Eventer;
  fat_->Load();
  OpenArchives();
}

// One archive object per slot of the FAT; an archive that fails to open
// leaves its slot empty.
void TKFS::OpenArchives() {
  const int32_t slots = static_cast<int32_t>(fat_->ArchiveNames().size());
  bigs_.clear();
  bigs_.resize(slots);
  bigTasks_.clear();
  bigTasks_.resize(slots);
  SetProgress(1, slots + 1);
  Log(llStep, "Loading zdata_xx.big");
  for (int32_t slot = 0; slot < slots; ++slot) {
    const std::string& name = fat_->ArchiveNames()[slot];
    if (!name.empty() && platform::FileExists(fsDir_ + name)) {
      auto archive = std::make_unique<TkivoBIG>(fsDir_ + name, Game.Codename);
      archive->Eventer = Eventer;
      archive->ReadOnly = ReadOnly;
      Log(llDetail, name);
      try {
        archive->Open();
        archive->Park();
        bigs_[slot] = std::move(archive);
      } catch (const KfsError& error) {
        if (slot == 0)
          Log(llDetail, "Error opening " + name + ": " + error.what() + " (as usual)");
        else
          Log(llWarning, "Error opening " + name + ": " + error.what());
      }
    }
    SetProgress(slot + 2, slots + 1);
  }
  mounted_ = true;
}

void TKFS::MountBigs(const TBigMountArray& bigMounts) {
  Log(llHeading, "Mounting BIGs");
  mounts_.clear();
  mounts_.resize(bigMounts.size());
  mountTasks_.clear();
  mountTasks_.resize(bigMounts.size());
  for (size_t i = 0; i < bigMounts.size(); ++i) {
    const TBigMount& mount = bigMounts[i];
    auto archive = std::make_unique<TkivoBIG>(mount.FileName, kLooseArchiveGame);
    archive->Eventer = Eventer;
    archive->BigID = mount.BigID;
    archive->ReadOnly = ReadOnly && !mount.CreateNew;
    const char* action = mount.CreateNew ? "Creating " : "Opening ";
    Log(llStep, action + mount.FileName);
    try {
      if (mount.CreateNew)
        archive->CreateEmpty();
      else
        archive->Open();
      mounts_[i] = std::move(archive);
    } catch (const KfsError& error) {
      Log(llFatal, std::string(mount.CreateNew ? "Error creating " : "Error opening ") +
                       mount.FileName + ": " + error.what());
    }
  }
}

bool TKFS::CreateMissingArchive(int32_t slot) {
  const std::string name = ArchiveName(slot);
  if (platform::PathExists(fsDir_ + name)) {
    // It failed to open: creating it anew would destroy what it holds.
    Log(llWarning, "Cannot write " + name + ": the archive exists but could not be opened");
    return false;
  }
  Log(llDetail, "File will be created: " + name);
  auto archive = std::make_unique<TkivoBIG>(fsDir_ + name, kLooseArchiveGame);
  archive->Eventer = Eventer;
  try {
    archive->CreateEmpty();
  } catch (const KfsError& error) {
    Log(llWarning, "Failed creating " + name + ": " + error.what());
    return false;
  }
  archivesChanged_ = true;
  bigs_[slot] = std::move(archive);
  return true;
}

}  // namespace kfs
