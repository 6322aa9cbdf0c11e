// The single operations named on the command line. Most of them write a short
// script, run it in the interpreter and drive the engine as a script run
// does; the others call the engine or the archive and index classes directly.
#include "frontend/Operations.h"

#include <array>
#include <functional>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "common/kivoFStypes.h"
#include "engine/FatRecovery.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoFATclass.h"
#include "frontend/EngineRun.h"
#include "frontend/Switches.h"
#include "frontend/VerifyOp.h"
#include "log/kivoFSlog.h"
#include "platform/Files.h"

namespace kfs {
namespace {

using Lines = std::vector<std::string>;
constexpr const char* kArchiveGame = "kivo09";
constexpr unsigned kAllTaskSteps = kMount | kMountBigs | kPrepareTasks | kProcessTasks;

std::string HashingLine(const RunContext& context) {
  const std::string mode = SwitchValue(context.Args, "fshhashing");
  return "fshhashing " + (mode.empty() ? std::string("random_only") : mode);
}

void AddGameLine(const RunContext& context, Lines& lines) {
  const std::string game = SwitchValue(context.Args, "gametype");
  if (!game.empty()) lines.push_back("gametype " + game);
}

// Argument 1 with every ":" made "|": "-a:3" becomes "-a|3".
std::string OperationWord(const RunContext& context) {
  return ReplaceAll(context.Arg(1), ":", "|");
}

bool IsFileSystem(const std::string& path) {
  return platform::FileExists(path + FatFileName);
}

void RunLines(const RunContext& context, Lines lines) {
  context.Parser->RunScriptLines(lines);
}

// Makes a missing target directory, or stops the run with the given words.
void EnsureDirectory(const RunContext& context, const std::string& dir, const std::string& warning,
                     const std::string& failure) {
  if (platform::DirectoryExists(dir)) return;
  context.Log(llWarning, warning);
  try {
    platform::CreateDirectories(dir);
  } catch (const KfsError& error) {
    Stop(context, "Error creating " + dir + ": " + error.what());
  }
  if (!platform::DirectoryExists(dir)) Stop(context, failure);
}

// Opens a loose archive for an operation of its own; a failure stops the run.
std::unique_ptr<TkivoBIG> OpenArchive(const RunContext& context, const std::string& path,
                                      TEventer* eventer) {
  auto archive = std::make_unique<TkivoBIG>(path, kArchiveGame);
  archive->Eventer = eventer;
  try {
    archive->Open();
  } catch (const KfsError& error) {
    Stop(context, error.what());
  }
  return archive;
}

OperationResult DepackFileSystem(RunContext& context) {
  const std::string dir = context.PreparedDirectory(2);
  const std::string target = context.PreparedDirectory(3);
  if (!IsFileSystem(dir)) Stop(context, dir + FatFileName + " not found");
  EnsureDirectory(context, target, "Directory " + target + " does not exist. Trying to create",
                  "Failed creating " + target);
  TKFS engine(dir);
  engine.Eventer = context.Eventer;
  engine.Game = context.Parser->GetCurrentGame();
  engine.Mount();
  engine.ExtractFileSystem(target, false);
  return OperationResult::kFinishNow;
}

OperationResult DepackArchive(RunContext& context) {
  const std::string archivePath = context.PreparedFile(2);
  const std::string target = context.PreparedDirectory(3);
  if (!platform::FileExists(archivePath)) context.Log(llFatal, archivePath + " not found.");
  EnsureDirectory(context, target, target + " not found. Trying to create...",
                  "Failed to create: " + target);
  // With the reporter, so that entries renamed for safety are named in the log.
  OpenArchive(context, archivePath, context.Eventer)->ExtractAll(target, false);
  return OperationResult::kFinishNow;
}

OperationResult CreateFileSystem(RunContext& context) {
  const std::string dir = context.PreparedDirectory(2);
  const std::string source = context.PreparedFile(3);
  if (!platform::DirectoryExists(dir)) {
    context.Log(llWarning, dir + " does not exist. Trying to create");
    try {
      platform::CreateDirectories(dir);
    } catch (const KfsError& error) {
      Stop(context, "Error creating " + dir + ": " + error.what());
    }
    if (!platform::DirectoryExists(dir)) {
      context.Log(llFatal, "Failed to create directory: " + dir);
      return OperationResult::kFinishNow;
    }
  }
  try {
    TkivoFAT(dir + FatFileName, context.Parser->GetCurrentGame().Codename).CreateNew();
  } catch (const KfsError& error) {
    Stop(context, "Error creating " + FatFileName + ": " + error.what());
  }
  context.Log(llHeading, "Creating filelist");
  Lines lines = {"mountfs " + dir, HashingLine(context)};
  AddGameLine(context, lines);
  lines.push_back("-a *|c," + source);
  RunLines(context, lines);
  // A new file system has no loose archives to mount.
  RunEngine(context, context.Parser->FSDir,
            kMount | kPrepareTasks | kProcessTasks | kCreateFat | kCreateBhFiles);
  return OperationResult::kFinish;
}

// Also without a FAT, or with a damaged one, as long as the directory holds
// numbered archives to build a new FAT from.
OperationResult FixFileSystem(RunContext& context) {
  const std::string dir = context.PreparedDirectory(2);
  const std::string notFound = dir + ": " + FatFileName + " not found";
  if (!IsFileSystem(dir) && FindNumberedArchives(dir).empty()) Stop(context, notFound);
  Lines lines;
  AddGameLine(context, lines);
  RunLines(context, lines);
  TKFS engine(dir);
  engine.Eventer = context.Eventer;
  engine.Game = context.Parser->GetCurrentGame();
  if (!engine.MountForRepair()) Stop(context, notFound);
  engine.CreateFat();
  engine.CreateBhFiles();
  return OperationResult::kFinish;
}

void SaveList(const std::string& path, const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  platform::WriteFileAtomically(path, text.data(), text.size());
}

OperationResult ListFiles(RunContext& context) {
  const std::string path = context.PreparedFile(2);
  const std::string listFile = context.PreparedFile(3);
  Lines lines;
  AddGameLine(context, lines);
  RunLines(context, lines);
  Lines result;
  if (IsFileSystem(path)) {
    TKFS engine(path);
    engine.Eventer = context.Eventer;
    engine.Game = context.Parser->GetCurrentGame();
    engine.Mount();
    result = engine.FileList(context.Arg(1) == "-l");
  }
  if (platform::FileExists(path)) {
    // The archive must outlive the loop over its entries.
    const std::unique_ptr<TkivoBIG> archive = OpenArchive(context, path, nullptr);
    for (const TBigEntry& entry : archive->Entries()) result.push_back(entry.Name);
  }
  if (result.empty()) Stop(context, "Nothing found at " + path);
  if (!listFile.empty()) {
    SaveList(listFile, result);
  } else {
    for (const std::string& line : result) WriteLogLine(line);
  }
  return OperationResult::kFinish;
}

OperationResult ExportOrDelete(RunContext& context) {
  const std::string path = context.PreparedFile(2);
  const bool isDelete = context.Arg(1) == "-del";
  const std::string word = OperationWord(context);
  Lines lines = {HashingLine(context)};
  AddGameLine(context, lines);
  if (IsFileSystem(path)) {
    lines.push_back("mountfs " + path);
    lines.push_back(word + " " + context.Arg(3) + (isDelete ? "" : "," + context.Arg(4)));
  } else if (platform::FileExists(path)) {
    lines.push_back("mountbig " + path + ", big01");
    lines.push_back(word + " " + context.Arg(3) +
                    (isDelete ? ", big01" : "," + context.Arg(4) + ",big01"));
  }
  RunLines(context, lines);
  RunEngine(context, context.Parser->FSDir,
            kAllTaskSteps | (isDelete ? kCreateFat | kCreateBhFiles : 0u));
  return OperationResult::kFinish;
}

OperationResult AddOrReplace(RunContext& context) {
  const std::string path = context.PreparedFile(2);
  const std::string source = context.PreparedFile(3);
  const bool compress = context.Arg(4) == "-c" || context.Arg(5) == "-c";
  const std::string taskLine = OperationWord(context) + " *" + (compress ? "|c, " : ", ") + source;
  Lines lines;
  if (IsFileSystem(path)) {
    lines = {"mountfs " + path, HashingLine(context)};
    AddGameLine(context, lines);
    lines.push_back(taskLine);
  } else if (platform::FileExists(path)) {
    lines = {"mountbig " + path + ", big01", taskLine + ", big01"};
  }
  if (lines.empty()) Stop(context, "Nothing found at " + path);
  RunLines(context, lines);
  RunEngine(context, context.Parser->FSDir, kAllTaskSteps | kCreateFat | kCreateBhFiles);
  return OperationResult::kFinish;
}

OperationResult CreateArchive(RunContext& context) {
  const std::string archivePath = context.PreparedFile(2);
  const std::string source = context.Args.size() >= 3 ? context.PreparedFile(3) : std::string();
  {
    TkivoBIG archive(archivePath, kArchiveGame);
    try {
      archive.CreateEmpty();
    } catch (const KfsError& error) {
      Stop(context, error.what());
    }
    archive.WriteDirectory(true);
  }
  if (!source.empty()) {
    RunLines(context, {"mountbig " + archivePath + ", big01", "-a *, " + source + ", big01"});
    RunEngine(context, std::string(), kAllTaskSteps);
  }
  return OperationResult::kFinish;
}

OperationResult RebuildArchive(RunContext& context) {
  const std::string archivePath = context.PreparedFile(2);
  if (!platform::FileExists(archivePath)) {
    context.Log(llFatal, "File not found: " + archivePath);
    return OperationResult::kFinish;
  }
  OpenArchive(context, archivePath, context.Eventer)->Rebuild();
  return OperationResult::kFinish;
}

using Matcher = std::function<bool(const std::string& option)>;

Matcher Exactly(std::vector<std::string> words) {
  return [words](const std::string& option) {
    for (const std::string& word : words)
      if (option == word) return true;
    return false;
  };
}

bool IsAddOrReplace(const std::string& option) {
  return option.starts_with("-r") || option.starts_with("-a");
}

struct OperationEntry {
  Matcher matches;
  OperationResult (*run)(RunContext&);
};

}  // namespace

OperationResult RunCommandLineOperation(RunContext& context) {
  // In the order the options are checked.
  const std::array<OperationEntry, 10> operations = {{
      {Exactly({"-depackfs"}), DepackFileSystem},
      {Exactly({"-depackbig"}), DepackArchive},
      {Exactly({"-createfs"}), CreateFileSystem},
      {Exactly({"-fix"}), FixFileSystem},
      {Exactly({"-l", "-ld"}), ListFiles},
      {Exactly({"-e", "-del"}), ExportOrDelete},
      {IsAddOrReplace, AddOrReplace},
      {Exactly({"-createbig"}), CreateArchive},
      {Exactly({"-makeover"}), RebuildArchive},
      {Exactly({"-verify"}), VerifyOperation},
  }};
  const std::string option = context.Arg(1);
  for (const OperationEntry& operation : operations) {
    if (!operation.matches(option)) continue;
    if (operation.run(context) == OperationResult::kFinishNow) return OperationResult::kFinishNow;
  }
  return OperationResult::kFinish;
}

}  // namespace kfs
