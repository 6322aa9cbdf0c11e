// TKFS: the file-system engine. One object serves one operation: it mounts a
// game file system (the FAT and the archives it names) and loose archives,
// sorts the tasks of a script into per-archive lists, loads, hashes and
// compresses their data, writes every archive in one pass, and rebuilds the
// FAT and the ".bh" files. It also extracts and lists whole file systems.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/kivoFStypes.h"
#include "engine/TaskData.h"
#include "formats/kivoint.h"

namespace kfs {

class FatExceptionRules;
struct NumberedArchive;
class TEventer;
class TkivoBIG;
class TkivoFAT;
namespace platform {
class DirectoryLock;
}

// A task on its way through the engine, with its data once loaded.
struct TEngineTask {
  TTask Task;
  std::unique_ptr<TaskData> Data;
};
using TEngineTaskArray = std::vector<TEngineTask>;
// One task list per archive.
using TBigTask = std::vector<TEngineTaskArray>;

class TKFS {
 public:
  // fsDir: the file-system directory with a trailing separator, or "".
  explicit TKFS(std::string fsDir);
  TKFS(const TKFS&) = delete;
  TKFS& operator=(const TKFS&) = delete;
  // Closes the FAT and every archive; deletes temporary files still left.
  ~TKFS();

  void Mount();
  // For "-fix": mounts with the FAT when it loads; when it is missing or
  // damaged, keeps the damaged file as "<FAT>.damaged" and mounts with a new
  // FAT whose slots hold the archives zdata_00.big ... zdata_99.big found in
  // the directory. False when there is neither a FAT nor any such archive.
  bool MountForRepair();
  void MountBigs(const TBigMountArray& bigMounts);
  void PrepareTasks(const TTaskArray& tasks);
  void ProcessTasks();
  void CreateFat();
  void CreateBhFiles();
  void ExtractFileSystem(const std::string& targetDir, bool decompress);
  std::vector<std::string> FileList(bool all);

  TEventer* Eventer = nullptr;  // not owned; set before any other call
  TGame Game;
  // Workers of the compression stage: 0 one per hardware thread, 1 none.
  unsigned Threads = 0;
  // Set before mounting by runs that only read (listing, extraction): the FAT
  // and the archives are opened for reading only.
  bool ReadOnly = false;

  const std::string& FSDir() const { return fsDir_; }
  bool Mounted() const { return mounted_; }
  // True once ProcessTasks started to write an archive of the file system:
  // the FAT and the ".bh" files must then be rebuilt, also after a failure.
  bool ArchivesChanged() const { return archivesChanged_; }
  TkivoFAT* Fat() const { return fat_.get(); }
  const std::vector<std::unique_ptr<TkivoBIG>>& Bigs() const { return bigs_; }
  const std::vector<std::unique_ptr<TkivoBIG>>& Mounts() const { return mounts_; }
  const TBigTask& BigTasks() const { return bigTasks_; }
  const TBigTask& MountTasks() const { return mountTasks_; }

 private:
  // Where new files of the file system go when their script gave no slot.
  struct Placement {
    int32_t TargetBig = 1;
    int32_t TargetCount = 0;
  };

  void Log(uint8_t level, const std::string& text) const;
  // A warning about one task, followed by the script line that asked for it.
  void TaskWarning(const TTask& task, const std::string& text) const;
  void SetProgress(int32_t position, int32_t total) const;
  int32_t SlotCount() const;
  std::string ArchiveName(int32_t slot) const;

  // Sorting (TaskSorting.cpp).
  TEngineTaskArray EvaluateWildcards(const TTaskArray& tasks);
  void ExpandInto(TEngineTaskArray& list, size_t at, const TkivoBIG& archive);
  int32_t FindMount(const std::string& bigId) const;
  Placement FindLastFilePosition() const;
  void SortTasks(TEngineTaskArray& tasks, Placement& placement);
  void SortIntoFileSystem(TEngineTask& task, Placement& placement);
  void SortIntoMount(TEngineTask& task);
  bool AcceptSlot(const TTask& task, int32_t slot) const;

  // Data preparation (TaskPipeline.cpp).
  void LoadFiles();
  void HashFshFiles();
  void CompressFiles();
  std::string ChooseFshHash(const TTask& task, int32_t slot);
  void WriteFshHash(TEngineTask& task, int32_t slot, int32_t index);
  bool MakeTempFile(TEngineTask& task, const std::string& prefix, int32_t list, int32_t index);
  int32_t TaskTotal(bool withMounts) const;

  // Mounting (Mount.cpp, FatRecovery.cpp).
  void OpenArchives();
  void RecoverFat(bool fatExists, const std::vector<NumberedArchive>& archives);
  void KeepDamagedFat();

  // The FAT rebuild (FatRebuild.cpp).
  std::vector<TFatEntry> BuildSlotEntries(TkivoBIG& archive, const FatExceptionRules& rules) const;
  bool KeepsOldEntries(int32_t slot) const;

  // Writing (ProcessTasks.cpp).
  void ProcessArchive(TkivoBIG& archive, TEngineTaskArray& tasks, const std::string& name,
                      bool isMount);
  bool CreateMissingArchive(int32_t slot);
  void ReopenAfterFailure(int32_t slot);
  void DeleteTempFiles();

  std::string fsDir_;
  // Held while the file system is mounted: its archives are closed between
  // uses, so that a run keeps few files open however many archives there are.
  std::unique_ptr<platform::DirectoryLock> fsLock_;
  std::unique_ptr<TkivoFAT> fat_;
  std::vector<std::unique_ptr<TkivoBIG>> bigs_;
  TBigTask bigTasks_;
  std::vector<std::unique_ptr<TkivoBIG>> mounts_;
  TBigTask mountTasks_;
  bool mounted_ = false;
  bool archivesChanged_ = false;
  std::vector<std::string> tempFiles_;
};

}  // namespace kfs
