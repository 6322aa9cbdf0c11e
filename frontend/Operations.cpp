// The single operations named on the command line. Most of them write a short
// script, run it in the interpreter and drive the engine as a script run
// does; the others call the engine or the archive and index classes directly.
#include "frontend/Operations.h"

#include "common/Error.h"
#include "common/StrUtil.h"
#include "common/kivoFStypes.h"
#include "engine/FatRecovery.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoFATclass.h"
#include "frontend/CompressOp.h"
#include "frontend/EngineRun.h"
#include "frontend/SwitchCheck.h"
#include "frontend/Switches.h"
#include "frontend/VerifyOp.h"
#include "log/kivoFSlog.h"
#include "platform/Files.h"
#include "script/CommandTable.h"

namespace kfs {
namespace {

using Lines = std::vector<std::string>;
constexpr const char* kArchiveGame = "kivo09";
constexpr unsigned kAllTaskSteps = kMount | kMountBigs | kPrepareTasks | kProcessTasks;

// A switch value that names nothing was warned about; it counts as not given.
std::string HashingLine(const RunContext& context) {
  const std::string mode = SwitchValue(context.Args, "fshhashing");
  return "fshhashing " + (FshHashingMode(mode) ? mode : std::string("random_only"));
}

void AddGameLine(const RunContext& context, Lines& lines) {
  const std::string game = SwitchValue(context.Args, "gametype");
  if (!game.empty() && GameSwitchValid(context)) lines.push_back("gametype " + game);
}

// Words first, first + 1, ... : the files or names of an operation that takes
// several.
Lines WordsFrom(const RunContext& context, size_t first) {
  Lines words;
  for (size_t n = first; n <= context.Line.Words.size(); ++n) words.push_back(context.Arg(n));
  return words;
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
                                      TEventer* eventer, bool readOnly) {
  auto archive = std::make_unique<TkivoBIG>(path, kArchiveGame);
  archive->Eventer = eventer;
  archive->ReadOnly = readOnly;
  try {
    archive->Open();
  } catch (const KfsError& error) {
    Stop(context, error.what());
  }
  return archive;
}

void DepackFileSystem(RunContext& context) {
  const std::string dir = context.PreparedDirectory(2);
  const std::string target = context.PreparedDirectory(3);
  if (!IsFileSystem(dir)) Stop(context, dir + FatFileName + " not found");
  EnsureDirectory(context, target, "Directory " + target + " does not exist. Trying to create",
                  "Failed creating " + target);
  TKFS engine(dir);
  engine.Eventer = context.Eventer;
  engine.Game = context.Parser->GetCurrentGame();
  engine.ReadOnly = true;
  engine.Mount();
  engine.ExtractFileSystem(target, false);
}

void DepackArchive(RunContext& context) {
  const std::string archivePath = context.PreparedFile(2);
  const std::string target = context.PreparedDirectory(3);
  if (!platform::FileExists(archivePath)) context.Log(llFatal, archivePath + " not found.");
  EnsureDirectory(context, target, target + " not found. Trying to create...",
                  "Failed to create: " + target);
  // With the reporter, so that entries renamed for safety are named in the log.
  OpenArchive(context, archivePath, context.Eventer, true)->ExtractAll(target, false);
}

void CreateFileSystem(RunContext& context) {
  const std::string dir = context.PreparedDirectory(2);
  Lines sources;
  for (size_t n = 3; n <= std::max<size_t>(3, context.Line.Words.size()); ++n)
    sources.push_back(context.PreparedFile(n));
  if (!platform::DirectoryExists(dir)) {
    context.Log(llWarning, dir + " does not exist. Trying to create");
    try {
      platform::CreateDirectories(dir);
    } catch (const KfsError& error) {
      Stop(context, "Error creating " + dir + ": " + error.what());
    }
    if (!platform::DirectoryExists(dir)) {
      context.Log(llFatal, "Failed to create directory: " + dir);
      return;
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
  for (const std::string& source : sources) lines.push_back("-a *|c," + source);
  RunLines(context, lines);
  // A new file system has no loose archives to mount.
  RunEngine(context, context.Parser->FSDir,
            kMount | kPrepareTasks | kProcessTasks | kCreateFat | kCreateBhFiles);
}

// Also without a FAT, or with a damaged one, as long as the directory holds
// numbered archives to build a new FAT from.
void FixFileSystem(RunContext& context) {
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
}

void SaveList(const RunContext& context, const std::string& path, const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  try {
    platform::WriteFileAtomically(path, text.data(), text.size());
  } catch (const KfsError& error) {
    Stop(context, "Cannot write " + path + ": " + error.what());
  }
}

void ListFiles(RunContext& context) {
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
    engine.ReadOnly = true;
    engine.Mount();
    result = engine.FileList(context.Arg(1) == "-l");
  }
  if (platform::FileExists(path)) {
    // The archive must outlive the loop over its entries.
    const std::unique_ptr<TkivoBIG> archive = OpenArchive(context, path, nullptr, true);
    for (const TBigEntry& entry : archive->Entries()) result.push_back(entry.Name);
  }
  if (result.empty()) Stop(context, "Nothing found at " + path);
  if (!listFile.empty()) {
    SaveList(context, listFile, result);
  } else {
    for (const std::string& line : result) WriteLogLine(line);
  }
}

// "-e" takes one internal and one external name; "-del" one or more
// internal names.
void ExportOrDelete(RunContext& context) {
  const std::string path = context.PreparedFile(2);
  const bool isDelete = context.Arg(1) == "-del";
  const std::string word = OperationWord(context);
  const Lines names = isDelete ? WordsFrom(context, 3) : Lines{context.Arg(3)};
  Lines lines = {HashingLine(context)};
  AddGameLine(context, lines);
  if (IsFileSystem(path)) {
    lines.push_back("mountfs " + path);
    for (const std::string& name : names)
      lines.push_back(word + " " + name + (isDelete ? "" : "," + context.Arg(4)));
  } else if (platform::FileExists(path)) {
    lines.push_back("mountbig " + path + ", big01");
    for (const std::string& name : names)
      lines.push_back(word + " " + name + (isDelete ? ", big01" : "," + context.Arg(4) + ",big01"));
  } else {
    Stop(context, "Nothing found at " + path);
  }
  RunLines(context, lines);
  RunEngine(context, context.Parser->FSDir,
            kAllTaskSteps | (isDelete ? kCreateFat | kCreateBhFiles : kReadOnly));
}

// Every word after the target is one more file name or pattern.
void AddOrReplace(RunContext& context) {
  const std::string path = context.PreparedFile(2);
  Lines sources;
  for (size_t n = 3; n <= std::max<size_t>(3, context.Line.Words.size()); ++n)
    sources.push_back(context.PreparedFile(n));
  const std::string taskStart =
      OperationWord(context) + " *" + (context.Line.CompressSwitch ? "|c, " : ", ");
  Lines lines;
  if (IsFileSystem(path)) {
    lines = {"mountfs " + path, HashingLine(context)};
    AddGameLine(context, lines);
    for (const std::string& source : sources) lines.push_back(taskStart + source);
  } else if (platform::FileExists(path)) {
    lines = {"mountbig " + path + ", big01"};
    for (const std::string& source : sources) lines.push_back(taskStart + source + ", big01");
  }
  if (lines.empty()) Stop(context, "Nothing found at " + path);
  RunLines(context, lines);
  RunEngine(context, context.Parser->FSDir, kAllTaskSteps | kCreateFat | kCreateBhFiles);
}

void CreateArchive(RunContext& context) {
  const std::string archivePath = context.PreparedFile(2);
  Lines sources;
  for (size_t n = 3; n <= context.Line.Words.size(); ++n)
    sources.push_back(context.PreparedFile(n));
  {
    TkivoBIG archive(archivePath, kArchiveGame);
    try {
      archive.CreateEmpty();
    } catch (const KfsError& error) {
      Stop(context, error.what());
    }
    archive.WriteDirectory(true);
  }
  if (!sources.empty()) {
    Lines lines = {"mountbig " + archivePath + ", big01"};
    for (const std::string& source : sources) lines.push_back("-a *, " + source + ", big01");
    RunLines(context, lines);
    RunEngine(context, std::string(), kAllTaskSteps);
  }
}

void RebuildArchive(RunContext& context) {
  const std::string archivePath = context.PreparedFile(2);
  if (!platform::FileExists(archivePath)) {
    context.Log(llFatal, "File not found: " + archivePath);
    return;
  }
  OpenArchive(context, archivePath, context.Eventer, false)->Rebuild();
}

void Compress(RunContext& context) {
  CompressFiles(context, true);
}

void Decompress(RunContext& context) {
  CompressFiles(context, false);
}

constexpr size_t kMore = SIZE_MAX;

// Every operation of the command line: its word, how many words it reads
// after its own (kMore: one or more files or names), whether it takes "-c"
// and whether its word may carry an archive slot (":N").
const std::vector<OperationSpec>& Operations() {
  static const std::vector<OperationSpec> operations = {
      {"-depackfs", 2, false, false, DepackFileSystem},
      {"-depackbig", 2, false, false, DepackArchive},
      {"-createfs", kMore, false, false, CreateFileSystem},
      {"-fix", 1, false, false, FixFileSystem},
      {"-l", 2, false, false, ListFiles},
      {"-ld", 2, false, false, ListFiles},
      {"-e", 3, false, false, ExportOrDelete},
      {"-del", kMore, false, false, ExportOrDelete},
      {"-a", kMore, true, true, AddOrReplace},
      {"-r", kMore, true, true, AddOrReplace},
      {"-ar", kMore, true, true, AddOrReplace},
      {"-createbig", kMore, false, false, CreateArchive},
      {"-makeover", 1, false, false, RebuildArchive},
      {"-compress", kMore, false, false, Compress},
      {"-decompress", kMore, false, false, Decompress},
      {"-verify", 1, false, false, VerifyOperation},
  };
  return operations;
}

}  // namespace

const OperationSpec* FindOperation(const std::string& word) {
  for (const OperationSpec& operation : Operations()) {
    if (word == operation.Word) return &operation;
    if (operation.TakesSlot && word.starts_with(std::string(operation.Word) + ":"))
      return &operation;
  }
  return nullptr;
}

bool TakesMoreWords(const OperationSpec& operation) {
  return operation.MaxWords == kMore;
}

}  // namespace kfs
