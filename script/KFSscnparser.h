// scnparser: the script interpreter. It loads the configuration, holds the
// variables and games, and runs scripts line by line, recording mounts and
// tasks for the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "progress/Eventer.h"

namespace kfs {

struct TVariable {
  std::string Name;
  std::string Value;
  bool Constant = false;
};
using TVariableArray = std::vector<TVariable>;

struct TFatException {
  std::string Match;
  int32_t Size = 0;
  uint8_t Compression = 3;
  bool ActualSize = false;
};
using TFatExceptionTable = std::vector<TFatException>;

struct TGame {
  std::string Title;
  std::string Codename;
  std::string RootDir;
  TFatExceptionTable FatExceptions;
  std::string FatFilename;
};
using TGameArray = std::vector<TGame>;

class scnparser {
 public:
  scnparser() = default;
  scnparser(const scnparser&) = delete;
  scnparser& operator=(const scnparser&) = delete;

  void AddConfigFile(const std::string& fileName);
  void LoadConfiguration();
  void RunScriptFile(const std::string& fileName);
  void RunScriptLines(std::vector<std::string>& lines);

  void SetVariable(const std::string& name, const std::string& value, bool constant);
  std::string ExpandVariables(const std::string& text) const;
  TGame GetCurrentGame() const;

  TEventer* Eventer = nullptr;
  TVariableArray Variables;
  TGameArray Games;
  std::string FSDir;
  bool BhEnabled = true;
  std::string CurrentGame;
  std::string DefaultGame;
  std::vector<std::string> ConfigFiles;
  std::vector<std::string> Lines;
  int32_t CurrentLine = 0;

 private:
  void Log(uint8_t level, const std::string& text);
};

}  // namespace kfs
