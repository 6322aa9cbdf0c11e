// The first stages of PrepareTasks: wildcard extract and delete names are
// expanded against the archives, new files get their target archive, and
// every task is checked and sorted into the list of its archive.
#include "common/Error.h"
#include "common/FileMask.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoFATclass.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace kfs {

// An archive takes this many files before new ones move to the next slot.
static constexpr int32_t kFilesPerArchive = 500;

// Only these two kinds take wildcard names, which EvaluateWildcards expands against the archives.
static bool IsExtractOrDelete(const TTask& task) {
  return task.Operation == opExtract || task.Operation == opDelete;
}

// Data stays null until LoadFiles opens the source.
static TEngineTask Copy(const TTask& task) {
  return TEngineTask{task, nullptr};
}

// Searched from the end, so when two mounts share a BigID the one with the higher index is used;
// returns -1 when none matches.
int32_t TKFS::FindMount(const std::string& bigId) const {
  for (int32_t i = static_cast<int32_t>(mounts_.size()) - 1; i >= 0; --i)
    if (mounts_[i] && mounts_[i]->BigID == bigId) return i;
  return -1;
}

void TKFS::ExpandInto(TEngineTaskArray& list, size_t at, const TkivoBIG& archive) {
  // Copied by value, because push_back below may reallocate list and leave a reference into it
  // dangling.
  const TTask pattern = list[at].Task;
  const FileMask mask(pattern.Name);
  for (const TBigEntry& entry : archive.Entries()) {
    if (!mask.Matches(entry.Name)) continue;
    // A failed directory creation is only warned about, and the expanded task is still added.
    if (!pattern.FileDir.empty() && !platform::DirectoryExists(pattern.FileDir)) {
      try {
        platform::CreateDirectories(pattern.FileDir);
      } catch (const KfsError&) {
        Log(llWarning, "Failed creating " + pattern.FileDir + " directory");
      }
      if (!platform::DirectoryExists(pattern.FileDir))
        Log(llWarning, "Error creating " + pattern.FileDir + " directory");
    }
    TEngineTask copy = Copy(pattern);
    copy.Task.Name = entry.Name;
    // Cleared so that a file name given for the pattern does not end up on every match.
    copy.Task.FileName.clear();
    list.push_back(std::move(copy));
  }
}

// Each wildcard extract or delete is replaced by one copy per matching entry. Without a BigID the
// name is matched in every open slot archive, and only when a file system is mounted; with a BigID
// it is matched in the last mount of that ID. The pattern itself is marked skipped, even when
// nothing matched.
TEngineTaskArray TKFS::EvaluateWildcards(const TTaskArray& tasks) {
  Log(llHeading, "Processing tasks");
  Log(llStep, "Evaluting filenames with placeholders for extract and delete");
  TEngineTaskArray list;
  list.reserve(tasks.size());
  for (const TTask& task : tasks) list.push_back(Copy(task));
  // Copies are appended past this count, so they are never expanded again.
  const size_t received = list.size();
  for (size_t t = 0; t < received; ++t) {
    const TTask& task = list[t].Task;
    if (!IsExtractOrDelete(task) || !HasWildcard(task.Name)) continue;
    if (task.BigID.empty()) {
      if (!mounted_) continue;
      for (const auto& archive : bigs_)
        if (archive) ExpandInto(list, t, *archive);
    } else {
      const int32_t mount = FindMount(task.BigID);
      if (mount >= 0) ExpandInto(list, t, *mounts_[mount]);
    }
    list[t].Task.Operation = opSkipped;
  }
  return list;
}

// New files with no slot of their own go to the slot of the FAT's last entry, counted from the
// files its archive already holds, so filling continues where it stopped.
TKFS::Placement TKFS::FindLastFilePosition() const {
  Log(llStep, "Finding last file position");
  Placement placement;
  if (!mounted_ || fat_->Count() == 0) return placement;
  placement.TargetBig = fat_->Entries().back().BigNo;
  Log(llDetail, "Last big is #" + std::to_string(placement.TargetBig));
  const TkivoBIG* archive =
      placement.TargetBig < SlotCount() ? bigs_[placement.TargetBig].get() : nullptr;
  if (archive) {
    Log(llDetail, "It is " + archive->FileName());
    placement.TargetCount = static_cast<int32_t>(archive->Count());
    Log(llDetail, "It has " + std::to_string(placement.TargetCount) + " files");
  } else {
    // Nothing to count: new files start the slot afresh.
    Log(llWarning, "The archive of the last FAT entry (slot " +
                       std::to_string(placement.TargetBig) + ") is not open");
  }
  return placement;
}

// Rejects a target outside the FAT's slots or one with no archive name, which also catches a
// placement that has moved past the last slot.
bool TKFS::AcceptSlot(const TTask& task, int32_t slot) const {
  if (slot >= 0 && slot < SlotCount() && !ArchiveName(slot).empty()) return true;
  TaskWarning(task, "No archive slot " + std::to_string(slot) + " in " + FatFileName + ": " +
                        task.Name + " skipped");
  return false;
}

// Skipped tasks are treated as absent and fall to the default case, so they are dropped. Every
// other task goes to the slot that already holds its name, or, for a new file, to its BigNo or the
// placement; a task not appended is dropped.
void TKFS::SortIntoFileSystem(TEngineTask& engineTask, Placement& placement) {
  TTask& task = engineTask.Task;
  const int32_t found = task.Operation == opSkipped ? -1 : fat_->FindByName(task.Name);
  const int32_t slot = found >= 0 ? fat_->Entries()[found].BigNo : -1;
  auto append = [&](int32_t target) {
    if (AcceptSlot(task, target)) bigTasks_[target].push_back(std::move(engineTask));
  };
  switch (task.Operation) {
    case opReplace:
      if (found >= 0)
        append(slot);
      else
        TaskWarning(task, "Error replacing " + task.Name + ": no such file found in bigs");
      break;
    case opAdd:
      if (found >= 0) {
        TaskWarning(task, "Error adding " + task.Name + ": file exists in " + ArchiveName(slot));
      } else if (task.BigNo == -1) {
        append(placement.TargetBig);
        // Only adds without a BigNo of their own count towards kFilesPerArchive.
        ++placement.TargetCount;
      } else {
        append(task.BigNo);
      }
      break;
    case opAddOrReplace:
      if (found >= 0) {
        // Rewritten so ProcessArchive, which treats only opAdd as new, sees a plain replace or
        // add.
        task.Operation = opReplace;
        Log(llDetail,
            "File '" + task.Name + "' found in " + ArchiveName(slot) + " and will be replaced");
        append(slot);
      } else {
        const int32_t target = task.BigNo == -1 ? placement.TargetBig : task.BigNo;
        task.Operation = opAdd;
        Log(llDetail, "File '" + task.Name + "' will be added in " + ArchiveName(target));
        append(target);
      }
      break;
    case opExtract:
      if (found >= 0)
        append(slot);
      else
        TaskWarning(task, "Error extracting '" + task.Name + "': no such file found in bigs");
      break;
    case opDelete:
      if (found >= 0)
        append(slot);
      else
        TaskWarning(task, "Error deleting '" + task.Name + "': no such file found in bigs");
      break;
    default:
      break;
  }
}

// A mount task is checked against the mount's own entries, not the FAT. Replace, extract and
// delete need the entry and add needs it absent; add-or-replace is always accepted and rewritten,
// and skipped or unknown tasks are dropped without a message.
void TKFS::SortIntoMount(TEngineTask& engineTask) {
  TTask& task = engineTask.Task;
  if (task.Operation == opSkipped) return;
  const int32_t mount = FindMount(task.BigID);
  if (mount < 0) {
    TaskWarning(task,
                "No open archive with the ID '" + task.BigID + "': " + task.Name + " skipped");
    return;
  }
  const TkivoBIG& archive = *mounts_[mount];
  const bool found = archive.FindEntry(task.Name) >= 0;
  const std::string& file = archive.FileName();
  // accept starts as found, which is the rule for replace, extract and delete.
  bool accept = found;
  switch (task.Operation) {
    case opReplace:
      if (!found)
        TaskWarning(task, "Error replacing '" + task.Name + "' - file not found in " + file);
      break;
    case opAdd:
      if (found)
        TaskWarning(task, "Error adding '" + task.Name + "' - file already exists in " + file);
      accept = !found;
      break;
    case opAddOrReplace:
      task.Operation = found ? opReplace : opAdd;
      Log(llDetail,
          "File '" + task.Name + "' will be " + (found ? "replaced" : "added") + " in " + file);
      accept = true;
      break;
    case opExtract:
      if (!found)
        TaskWarning(task, "Error extracting '" + task.Name + "' file not found in " + file);
      break;
    case opDelete:
      if (!found) TaskWarning(task, "Error deleting '" + task.Name + "' file not found in " + file);
      break;
    default:
      accept = false;
  }
  if (accept) mountTasks_[mount].push_back(std::move(engineTask));
}

// Tasks without a BigID go to the file system's slots, and those with one go to a mount. After
// each task the slot moves on once its count passes kFilesPerArchive: with 499 files, two adds
// make 501 there and the third goes to the next slot.
void TKFS::SortTasks(TEngineTaskArray& tasks, Placement& placement) {
  Log(llStep, "Checking and sorting tasks");
  Log(llSection, "sort_tasks");
  const int32_t count = static_cast<int32_t>(tasks.size());
  for (int32_t j = 0; j < count; ++j) {
    SetProgress(j, count - 1);
    TEngineTask& task = tasks[j];
    if (task.Task.BigID.empty()) {
      if (!mounted_) continue;  // no file system: dropped without a message
      SortIntoFileSystem(task, placement);
      if (placement.TargetCount > kFilesPerArchive) {
        ++placement.TargetBig;
        placement.TargetCount = 0;
      }
    } else {
      SortIntoMount(task);
    }
  }
}

}  // namespace kfs
