// The data stages of PrepareTasks: loading the source files, writing FSH
// hashes and compressing, each task's data kept in a file on disk.
#include <functional>

#include "common/Error.h"
#include "common/FileMask.h"
#include "common/Random.h"
#include "engine/CompressStage.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoCompr.h"
#include "formats/kivoFSHclass.h"
#include "platform/Files.h"

namespace kfs {
namespace {

// ChooseFshHash's result is cut to at most this many characters before it is stored in the task,
// so a 20-character retrieved or given hash keeps its first 15.
constexpr size_t kMaxFshHashLength = 15;

// Replace, add and add-or-replace take their content from FileDir plus FileName, so LoadFiles
// opens a file only for these; extract and delete carry none.
bool StoresData(const TTask& task) {
  return task.Operation == opReplace || task.Operation == opAdd || task.Operation == opAddOrReplace;
}

// Only a loaded replace or add has data to hash or compress; extract and
// delete tasks pass these stages untouched whatever settings they carry.
bool HasDataToChange(const TEngineTask& task) {
  return task.Task.Operation != opSkipped && task.Data != nullptr;
}

// Marks the task skipped and drops its data, so the later stages (through HasDataToChange) and
// ProcessArchive pass over it and its file is no longer referenced.
void Skip(TEngineTask& task) {
  task.Task.Operation = opSkipped;
  task.Data.reset();
}

using TaskVisitor =
    std::function<void(TEngineTask&, int32_t list, int32_t index, int32_t position)>;

// Walks the lists in the order every stage uses: slots first, then mounts.
void Walk(TBigTask& lists, int32_t& position, const TaskVisitor& visit) {
  // position is the caller's counter and keeps running across calls: LoadFiles walks the slots and
  // then the mounts, so with 3 slot tasks the first mount task reports position 3.
  for (size_t list = 0; list < lists.size(); ++list)
    for (size_t index = 0; index < lists[list].size(); ++index)
      visit(lists[list][index], static_cast<int32_t>(list), static_cast<int32_t>(index),
            position++);
}

}  // namespace

int32_t TKFS::TaskTotal(bool withMounts) const {
  size_t total = 0;
  for (const auto& list : bigTasks_) total += list.size();
  if (withMounts)
    for (const auto& list : mountTasks_) total += list.size();
  return static_cast<int32_t>(total);
}

// The order matters: expansion creates the tasks that sorting routes, and the last file position
// must be known before new files are placed. Data is loaded before it is hashed, and hashing runs
// before compression because CompressFiles reuses the copy a hash was written into.
void TKFS::PrepareTasks(const TTaskArray& tasks) {
  TEngineTaskArray list = EvaluateWildcards(tasks);
  Placement placement = FindLastFilePosition();
  SortTasks(list, placement);
  LoadFiles();
  HashFshFiles();
  CompressFiles();
}

void TKFS::LoadFiles() {
  Log(llHeading, "Prepairing files");
  Log(llStep, "Loading external files");
  Log(llSection, "load_files");
  const int32_t total = TaskTotal(true);
  auto load = [&](TEngineTask& task, int32_t, int32_t, int32_t position) {
    SetProgress(position, total);
    if (!StoresData(task.Task)) return;
    Log(llDetail, "Loading " + task.Task.FileName);
    try {
      // Checked now, but held open only while its bytes are read.
      task.Data = std::make_unique<TaskData>(task.Task.FileDir + task.Task.FileName, false);
    } catch (const KfsError& error) {
      TaskWarning(task.Task, "Loading " + task.Task.FileName + " failed: " + error.what());
      // A source that cannot be opened drops only its own task, and the run goes on.
      Skip(task);
    }
  };
  int32_t position = 0;
  Walk(bigTasks_, position, load);
  Walk(mountTasks_, position, load);
}

// Copies the task's data into a new unique file in the current directory and swaps Data for a
// writable TaskData on that copy, so later stages change the copy and never the source. On failure
// the task is skipped and false is returned.
bool TKFS::MakeTempFile(TEngineTask& task, const std::string& prefix, int32_t list, int32_t index) {
  Log(llDetail, "Creating temporary file for " + task.Task.FileName);
  const std::string base = "~" + prefix + std::to_string(list) + "_" + std::to_string(index);
  std::string path;
  try {
    platform::File file =
        platform::CreateUniqueFile(platform::CurrentDirectory(), base, platform::Share::kReadWrite);
    path = file.Path();
    // Recorded before the copy, so DeleteTempFiles removes the file even when copying throws.
    tempFiles_.push_back(path);
    CopyToFile(*task.Data, file);
    file.Close();
    task.Data = std::make_unique<TaskData>(path, true);
    return true;
  } catch (const KfsError& error) {
    TaskWarning(task.Task, std::string("Error creating temporary file: ") + error.what());
    Skip(task);
    return false;
  }
}

// Modes 1, 2 and 5 first take the first hash stored in this slot's existing entry of the same
// name, or an empty one when it holds none. Without such an entry, 2 and 3 make a new hash, 4 and
// 5 use the script's FshHash, and any other mode gives an empty one, so mode 1 hashes nothing for
// a new file.
std::string TKFS::ChooseFshHash(const TTask& task, int32_t slot) {
  const bool retrieves = task.FshHashing == 1 || task.FshHashing == 2 || task.FshHashing == 5;
  TkivoBIG* archive = bigs_[slot].get();
  const int32_t existing = archive ? archive->FindEntry(task.Name) : -1;
  if (retrieves && existing >= 0) {
    archive->SeekEntry(existing);
    TkivoFSH reader;
    reader.ReadFromStream(archive->Stream());
    archive->Park();
    const std::string text = reader.Hashes.empty() ? std::string() : reader.Hashes[0];
    Log(llDetail, task.Name + ": hash retrieved " + text);
    return text;
  }
  switch (task.FshHashing) {
    case 2:
    case 3:
      return NewFshHash();
    case 4:
    case 5:
      return task.FshHash;
    default:
      return std::string();
  }
}

// Hashes a temporary copy, decompressing it first if needed. A read error is warned about but the
// hash is still written, and any other DataError only warns, so the task keeps its copy either
// way.
void TKFS::WriteFshHash(TEngineTask& task, int32_t slot, int32_t index) {
  if (!MakeTempFile(task, "fsh", slot, index)) return;
  const std::string& fileName = task.Task.FileName;
  try {
    if (IsCompressedStream(*task.Data)) {
      Log(llDetail, "Decompressing " + fileName);
      DecompressStream(*task.Data);
    }
    Log(llDetail, fileName + " hashing: " + task.Task.FshHash);
    TkivoFSH reader;
    reader.FileName = fileName;
    reader.Eventer = Eventer;
    try {
      reader.ReadFromStream(*task.Data);
    } catch (const DataError& error) {
      TaskWarning(task.Task, "Error hashing " + fileName + ": " + error.what());
    }
    reader.WriteHash(task.Task.FshHash, *task.Data);
  } catch (const DataError& error) {
    TaskWarning(task.Task, "Error hashing " + fileName + ": " + error.what());
  }
  task.Data->Release();
}

void TKFS::HashFshFiles() {
  Log(llStep, "Calculating FSH hashes");
  Log(llSection, "fsh_hash");
  SeedRandom();
  const int32_t total = TaskTotal(false);
  const FileMask fshFiles("*.fsh");
  int32_t position = 0;
  Walk(bigTasks_, position, [&](TEngineTask& task, int32_t slot, int32_t index, int32_t at) {
    SetProgress(at, total);
    TTask& t = task.Task;
    if (!HasDataToChange(task)) return;
    // A FshHash already on the task stays when the name is not *.fsh or FshHashing is 0, and the
    // next line still writes it.
    if (fshFiles.Matches(t.FileName) && t.FshHashing != 0)
      t.FshHash = ChooseFshHash(t, slot).substr(0, kMaxFshHashLength);
    if (!t.FshHash.empty()) WriteFshHash(task, slot, index);
  });
}

// Slot tasks whose hash was written already sit in a temporary copy, so their job gets an empty
// name instead of a base such as "~fsc1_4". Mount tasks are never hashed and always get a "~bc"
// base.
void TKFS::CompressFiles() {
  Log(llHeading, "Compressing files");
  Log(llSection, "compress");
  std::vector<CompressJob> jobs;
  auto collect = [&jobs](TBigTask& lists, const char* prefix, bool hashedInCopy) {
    for (size_t list = 0; list < lists.size(); ++list)
      for (size_t index = 0; index < lists[list].size(); ++index) {
        TEngineTask& task = lists[list][index];
        if (!HasDataToChange(task) || !task.Task.Compress) continue;
        // A hashed FSH file is in a temporary copy already.
        const bool inCopy = hashedInCopy && !task.Task.FshHash.empty();
        jobs.push_back({&task, inCopy ? std::string()
                                      : "~" + std::string(prefix) + std::to_string(list) + "_" +
                                            std::to_string(index)});
      }
  };
  collect(bigTasks_, "fsc", true);
  collect(mountTasks_, "bc", false);
  RunCompressStage(jobs, Threads, Eventer, this, tempFiles_);
}

}  // namespace kfs
