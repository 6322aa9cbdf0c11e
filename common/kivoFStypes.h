// Records and values shared between the subsystems.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfs {

// Level of a message sent through TEventer::Log; the run log decides what each
// one writes and counts.
enum TLogLevel : uint8_t {
  llHeading = 0,
  llStep = 1,
  llDetail = 2,
  llTrace = 3,
  llWarning = 4,
  llFatal = 5,
  llBreak = 6,
  llEchoOn = 7,
  llEchoOff = 8,
  llSection = 9,
};

// FAT file name of the current game: "kivo.fat" at start, then the current
// game's after the configuration is loaded. Written only by the program entry.
extern std::string FatFileName;

// One named text of the script and configuration variable store.
struct TVariable {
  std::string Name;  // dollar signs included, compared exactly
  std::string Value;
  bool Constant = false;  // a constant's value never changes after its definition
};
using TVariableArray = std::vector<TVariable>;

// Compression flag a FAT exception rule imposes.
enum TFatCompression : uint8_t {
  fcOff = 0,
  fcOn = 1,
  fcNoChange = 3,
};

// A rule that overrides what the FAT says about the files whose names match.
struct TFatException {
  std::string Match;  // file-name mask, as written
  int32_t Size = 0;   // 0: no size imposed
  uint8_t Compression = fcOff;
  bool ActualSize = false;  // enter the size as stored in the archive
};
using TFatExceptionTable = std::vector<TFatException>;

// One game of the configuration. An empty title means "unknown game".
struct TGame {
  std::string Title;
  std::string Codename;
  std::string RootDir;
  TFatExceptionTable FatExceptions;
  std::string FatFilename;
};
using TGameArray = std::vector<TGame>;

// What a task asks the engine to do.
enum TTaskOperation : uint8_t {
  opReplace = 0,
  opAdd = 1,
  opAddOrReplace = 2,
  opExtract = 3,
  opDelete = 4,
  opSkipped = 10,
};

// One file operation recorded by a script for the engine. The engine keeps
// the loaded data of a task on its side.
struct TTask {
  uint8_t Operation = opReplace;
  std::string Name;      // internal name, "/" as separator
  std::string FileName;  // disk file name without directory
  std::string FileDir;   // disk directory with a trailing separator
  bool Compress = false;
  uint8_t FshHashing = 0;
  std::string FshHash;  // at most 15 characters
  int32_t BigNo = -1;   // slot for a new file; -1: the engine chooses
  std::string BigID;    // empty: the game file system
  // "file:line: text" of the script line that asked for the task, so that
  // the engine's warnings about it name the line; empty for the command line.
  std::string Origin;
};
using TTaskArray = std::vector<TTask>;

// A loose archive named by a script ("mountbig", "createbig").
struct TBigMount {
  std::string FileName;  // absolute path
  std::string BigID;
  bool CreateNew = false;
};
using TBigMountArray = std::vector<TBigMount>;

}  // namespace kfs
