// ProcessTasks: every archive's changes written in one pass, extractions
// first, then the temporary files removed.
#include <map>

#include "common/Error.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoFATclass.h"
#include "platform/Files.h"

namespace kfs {
namespace {

// The changes handed to the archive in one call. A later task for the same
// entry takes the place of an earlier one.
struct ArchiveChanges {
  std::map<int32_t, Stream*> changed;  // entry index -> new content, null: delete
  std::vector<TAddedFile> added;
};

}  // namespace

void TKFS::ProcessTasks() {
  Log(llSection, "big_work");
  for (int32_t slot = 0; slot < static_cast<int32_t>(bigTasks_.size()); ++slot) {
    SetProgress(slot, SlotCount() - 1);
    TEngineTaskArray& tasks = bigTasks_[slot];
    if (tasks.empty()) continue;
    if (!bigs_[slot] && !CreateMissingArchive(slot)) {
      tasks.clear();  // nothing can be written there; the data is released
      continue;
    }
    try {
      ProcessArchive(*bigs_[slot], tasks, ArchiveName(slot), false);
    } catch (...) {
      ReopenAfterFailure(slot);
      throw;
    }
  }
  for (size_t i = 0; i < mountTasks_.size(); ++i)
    if (!mountTasks_[i].empty() && mounts_[i])
      ProcessArchive(*mounts_[i], mountTasks_[i], mounts_[i]->FileName(), true);
  DeleteTempFiles();
}

void TKFS::ProcessArchive(TkivoBIG& archive, TEngineTaskArray& tasks, const std::string& name,
                          bool isMount) {
  Log(llHeading, "Processing " + name);
  ArchiveChanges changes;
  std::map<std::string, size_t> addedAt;
  for (TEngineTask& engineTask : tasks) {
    const TTask& task = engineTask.Task;
    if (task.Operation == opSkipped) continue;
    if (task.Operation == opAdd) {
      const auto [it, isNew] = addedAt.emplace(task.Name, changes.added.size());
      if (isNew) {
        changes.added.push_back({task.Name, engineTask.Data.get()});
      } else {
        TaskWarning(task,
                    task.Name + " is added to " + name + " more than once: the last one counts");
        changes.added[it->second].Data = engineTask.Data.get();
      }
      continue;
    }
    const int32_t index = archive.FindEntry(task.Name);
    if (task.Operation == opExtract) {
      const std::string extracting = isMount ? "Extracting: " : "Extracting ";
      Log(llStep, task.FileName.empty() ? extracting + task.Name
                                        : extracting + task.Name + " as '" + task.FileName + "'");
      try {
        if (index < 0) throw KfsError("no such entry");
        archive.ExtractEntry(index, task.FileDir, false, task.FileName);
      } catch (const KfsError&) {
        TaskWarning(task, "Error extracting " + task.Name);
      }
      continue;
    }
    if (index < 0) {
      TaskWarning(task, "Error processing " + task.Name + ": no such file in " + name);
      continue;
    }
    Stream* content = task.Operation == opDelete ? nullptr : engineTask.Data.get();
    if (!changes.changed.emplace(index, content).second) {
      TaskWarning(task,
                  task.Name + " is changed more than once in " + name + ": the last change counts");
      changes.changed[index] = content;
    }
  }
  std::vector<int32_t> indexes;
  std::vector<Stream*> streams;
  for (const auto& [index, content] : changes.changed) {
    indexes.push_back(index);
    streams.push_back(content);
  }
  // An archive that only gave files away is not written. The flag is set
  // first: a failure may leave the archive partly written.
  if (!indexes.empty() || !changes.added.empty()) {
    if (!isMount) archivesChanged_ = true;
    archive.ApplyChanges(indexes, streams, changes.added);
  }
  if (!isMount) archive.Park();
  Log(llStep, "Freeing files loaded for " + name);
  for (TEngineTask& task : tasks) task.Data.reset();
}

// The archive is read again from the disk, so that the FAT rebuilt after the
// failure describes it as it is; when that fails, its slot stays empty and
// keeps the old FAT's entries.
void TKFS::ReopenAfterFailure(int32_t slot) {
  if (!archivesChanged_) return;
  bigs_[slot].reset();
  auto archive = std::make_unique<TkivoBIG>(fsDir_ + ArchiveName(slot), Game.Codename);
  archive->Eventer = Eventer;
  try {
    archive->Open();
    archive->Park();
    bigs_[slot] = std::move(archive);
  } catch (const KfsError& error) {
    Log(llWarning, "Error opening " + ArchiveName(slot) + " again: " + error.what());
  }
}

void TKFS::DeleteTempFiles() {
  Log(llStep, "Deleting temporary files ");
  for (const std::string& name : tempFiles_)
    if (platform::FileExists(name) && !platform::DeleteFile(name))
      Log(llWarning, "Error deleting temporary file: " + name);
  tempFiles_.clear();
}

}  // namespace kfs
