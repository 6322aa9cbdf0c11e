// The commands that record work for the engine (task lines, archive mounts),
// the file commands that act at once (copy, mkdir, rmdir) and the FSH hashing
// settings.
#include <optional>

#include "common/Error.h"
#include "common/Random.h"
#include "common/RunLogName.h"
#include "common/StrUtil.h"
#include "common/Texts.h"
#include "formats/kivoFSHclass.h"
#include "platform/FileOps.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "script/CommandTable.h"
#include "script/KFSscnparser.h"
#include "script/ScriptText.h"

namespace kfs {
namespace {

// Each task keeps at most this many characters of the current FSH hash.
constexpr size_t kMaxTaskHashLength = 15;

// The operation byte comes first, so the same name under two operations gives two keys: adding and
// deleting "a.o" are both recorded, while adding it twice is not.
std::string TaskKey(uint8_t operation, const std::string& name) {
  return std::string(1, static_cast<char>(operation)) + name;
}

}  // namespace

// A non-empty ID must match a mounted archive. With an empty ID the mounted file-system directory
// is used, and it must hold the FAT file.
bool scnparser::HasTaskTarget(const std::string& bigId) {
  if (!bigId.empty()) {
    for (const TBigMount& mount : BigMounts)
      if (mount.BigID == bigId) return true;
    Log(llWarning, "Invalid ID: " + bigId);
    return false;
  }
  if (FSDir.empty()) {
    Log(llWarning, "No file or FS mounted for this operation");
    return false;
  }
  // Without a FAT the engine mounts nothing and would drop the task unseen.
  if (platform::FileExists(FSDir + FatFileName)) return true;
  Log(llWarning,
      "No file system found in " + FSDir + " (" + FatFileName + " missing): the line is refused");
  return false;
}

void scnparser::AddTaskCommand(uint8_t operation, const std::string& rest, int32_t bigNo) {
  // args[0] is the internal name, args[1] the disk file or pattern and args[2] the archive ID. The
  // ID is checked before any disk search.
  const std::vector<std::string> args = SplitArgs(rest, ',');
  std::string internalName = args[0];
  const std::string& bigId = args[2];
  if (!HasTaskTarget(bigId)) return;
  bool compress = false;
  const size_t bar = internalName.find('|');
  if (bar != std::string::npos) {
    const std::string left = Trim(internalName.substr(0, bar));
    const std::string right = Trim(internalName.substr(bar + 1));
    Log(llDetail, internalName + " SPLIT: " + left + "-" + right);
    // Only the suffix "c" is taken. For "data/a.o|c" the name becomes "data/a.o" with compression.
    // For "x|3" the name stays "x|3" as a whole.
    if (right == "c") {
      compress = true;
      internalName = left;
    }
  }
  const std::string pattern = NormalizePath(args[1], false);
  const std::string dir = ExtractFilePath(pattern);
  const std::vector<std::string> matches = platform::FindFiles(dir, ExtractFileName(pattern));
  if (matches.empty()) {
    Log(llWarning, "File not found: " + pattern);
    return;
  }
  // Only placeholders in the file-name part decide whether run logs are skipped. A run log named
  // exactly is taken.
  const bool placeholders = HasWildcard(ExtractFileName(pattern));
  const std::string origin = CurrentOrigin();  // one line, however many files it matches
  bool appended = false;
  for (const std::string& match : matches) {
    if (placeholders && IsRunLogName(match)) {
      Log(llDetail, "Run log skipped: " + dir + match);
      continue;
    }
    TTask task;
    task.Operation = operation;
    // With placeholders in the internal name, each match keeps its own file name. Without them,
    // every match maps to the one internal name, so the second and later matches hit the duplicate
    // check below.
    task.Name = UnescapePathChars(HasWildcard(internalName) ? match : internalName);
    // insert reports false for a key already present; that entry is skipped with a warning, and
    // the other matches still go on.
    if (!taskKeys_.insert(TaskKey(operation, task.Name)).second) {
      Log(llWarning, "Operation for " + internalName + " was already defined");
      continue;
    }
    task.FileName = match;
    task.FileDir = dir;
    task.Compress = compress;
    task.FshHashing = FshHashing;
    task.FshHash = FshHash.substr(0, kMaxTaskHashLength);
    task.BigNo = bigNo;
    task.BigID = bigId;
    task.Origin = origin;
    Tasks.push_back(std::move(task));
    appended = true;
  }
  if (!appended)
    Log(llWarning, "No new task from " + pattern + ": every file it matches was already defined");
}

// Extract and delete lines name an entry, not a disk file: their task starts
// from the entry name, the archive number and the archive ID.
std::optional<TTask> scnparser::EntryTask(uint8_t operation, const std::string& name, int32_t bigNo,
                                          const std::string& bigId) {
  // FileName and FileDir stay empty here, and the caller fills them in. Hashing is always off for
  // these tasks.
  if (!HasTaskTarget(bigId)) return std::nullopt;
  TTask task;
  task.Operation = operation;
  task.Name = name;
  task.FshHashing = 0;
  task.BigNo = bigNo;
  task.BigID = bigId;
  task.Origin = CurrentOrigin();
  return task;
}

void scnparser::ExtractCommand(const std::string& rest, int32_t bigNo) {
  // Extract takes the entry name, the output path and the archive ID, in that order.
  const std::vector<std::string> args = SplitArgs(rest, ',');
  std::optional<TTask> task = EntryTask(opExtract, args[0], bigNo, args[2]);
  if (!task) return;
  // With placeholders in the entry name the external name is the directory
  // that receives the matches, whether or not it ends in a separator.
  const bool toDirectory = HasWildcard(args[0]) && !Trim(args[1]).empty();
  const std::string out = NormalizePath(args[1], toDirectory);
  task->FileName = toDirectory ? std::string() : ExtractFileName(out);
  // An empty output path puts the output in the bare separator as its directory.
  task->FileDir = out.empty() ? std::string(1, platform::kPathSep) : ExtractFilePath(out);
  Tasks.push_back(std::move(*task));
}

void scnparser::DeleteCommand(const std::string& rest, int32_t bigNo) {
  // Unlike extract, delete has no output path, so the archive ID is the second argument.
  const std::vector<std::string> args = SplitArgs(rest, ',');
  std::optional<TTask> task = EntryTask(opDelete, args[0], bigNo, args[1]);
  if (task) Tasks.push_back(std::move(*task));
}

void scnparser::MountBigCommand(const std::string& rest, bool createNew) {
  const std::vector<std::string> args = SplitArgs(rest, ',');
  const std::string file = NormalizePath(args[0], false);
  const std::string& bigId = args[1];
  // A new archive needs the path to be free of any kind of entry; an existing one needs the file
  // to be there.
  if (!createNew && !platform::FileExists(file)) {
    Log(llWarning, file + " not found");
    return;
  }
  if (createNew && platform::PathExists(file)) {
    Log(llWarning, file + " already exists");
    return;
  }
  std::string earlierId, earlierFile;
  bool isNew = true, isFree = true;
  // Both checks run on every mount, so one line can give both warnings. The mount is recorded only
  // when its file and its ID are both unused.
  for (const TBigMount& mount : BigMounts) {
    if (mount.FileName == file) isNew = false, earlierId = mount.BigID;
    if (mount.BigID == bigId) isFree = false, earlierFile = mount.FileName;
  }
  if (!isNew) Log(llWarning, file + " was mounted earlier as " + earlierId);
  if (!isFree) Log(llWarning, "BigID '" + bigId + "' was used earlier for " + earlierFile);
  if (isNew && isFree) BigMounts.push_back({file, bigId, createNew});
}

void scnparser::CopyCommand(const std::string& rest) {
  const std::vector<std::string> args = SplitArgs(rest, ',');
  const std::string source = NormalizePath(args[0], false);
  std::string dest = NormalizePath(args[1], false);
  if (HasWildcard(dest)) dest = ExtractFilePath(dest);
  const std::string destDir = ExtractFilePath(dest);
  if (source.empty() || dest.empty()) return;
  Log(llStep, "Copying " + source + " to " + dest);
  if (!platform::DirectoryExists(destDir)) {
    Log(llDetail, destDir + " does not exist. Creating...");
    // A failure to create the directory only warns, and the copy is still attempted and reports on
    // its own.
    try {
      platform::CreateDirectories(destDir);
    } catch (const KfsError& error) {
      Log(llWarning, "Failed creating " + destDir + ": " + error.what());
    }
  }
  if (platform::CopyFiles(source, dest))
    Log(llDetail, "Copying successed");
  else
    Log(llWarning, "Copying failed");
}

void scnparser::MkdirCommand(const std::string& rest) {
  const std::string dir = NormalizePath(rest, true);
  try {
    platform::CreateDirectories(dir);
  } catch (const KfsError& error) {
    Log(llWarning, "Failed creating " + dir + ": " + error.what());
  }
  // Success is judged by the directory being there afterwards, so one that already existed is
  // reported as created.
  if (platform::DirectoryExists(dir))
    Log(llDetail, dir + " successfully created");
  else
    Log(llWarning, "Error creating " + dir);
}

void scnparser::RmdirCommand(const std::string& rest) {
  const std::string dir = NormalizePath(rest, true);
  if (platform::DeleteDirectory(dir))
    Log(llDetail, dir + " successfully deleted");
  else
    Log(llWarning, "Error deleting " + dir);
}

void scnparser::FshHashingCommand(const std::string& rest) {
  // The generator is seeded even when the mode is rejected. Only modes 4 and 5 draw a fresh hash;
  // any other mode keeps the hash from before.
  SeedRandom();
  const std::optional<uint8_t> mode = FshHashingMode(rest);
  if (!mode) {
    Log(llWarning, "Unknown FSH hashing mode: " + rest);
    return;
  }
  FshHashing = *mode;
  if (*mode == 4 || *mode == 5) FshHash = NewFshHash();
}

}  // namespace kfs
