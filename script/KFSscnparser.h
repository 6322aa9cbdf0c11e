// scnparser: the script interpreter. It loads the configuration, holds the
// variables and games, and runs scripts line by line, recording mounts and
// tasks for the engine. It never raises for a bad script line: it logs the
// problem and goes on with the next line.
#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/kivoFStypes.h"
#include "progress/Eventer.h"
#include "script/ScriptSource.h"
#include "script/ScriptText.h"

namespace pugi {
class xml_node;
}

namespace kfs {

class scnparser {
 public:
  scnparser();
  scnparser(const scnparser&) = delete;
  scnparser& operator=(const scnparser&) = delete;

  // Configuration (read once, before any script).
  void AddConfigFile(const std::string& fileName);
  void LoadConfiguration();
  // Merges one configuration document into the games, variables and settings.
  void LoadConfigDocument(std::string_view document);
  // A copy of the current game, or an empty record when no game has its codename.
  TGame GetCurrentGame() const;

  // Scripts.
  void RunScriptFile(const std::string& fileName);
  // Runs lines; "include" lines insert the included lines into the list.
  void RunScriptLines(std::vector<std::string>& lines);

  // Variables and values.
  void SetVariable(const std::string& name, const std::string& value, bool constant);
  std::string ExpandVariables(const std::string& text) const;
  // A plain text (trimmed) or a typed value: registry{root:key:name},
  // string{text}, integer{number}, exists{path}. A registry value of another
  // type than text raises KfsError.
  std::string EvaluateValue(const std::string& expression);
  // A "set" line: "name, value", the value expanded and evaluated.
  void SetCommand(const std::string& rest);

  TEventer* Eventer = nullptr;
  TTaskArray Tasks;
  TVariableArray Variables;
  std::string FSDir;
  TBigMountArray BigMounts;
  int32_t CurrentLine = 0;
  std::vector<std::string> Lines;
  bool BhEnabled = true;
  uint8_t FshHashing = 2;
  std::string FshHash;
  std::string CurrentGame;
  std::string DefaultGame;
  TGameArray Games;
  std::vector<std::string> ConfigFiles;
  // The built-in configuration document; empty when the program has none.
  std::string_view InternalConfig;
  // Where the program's own config.xml is looked for; the directory of the
  // running executable unless set before LoadConfiguration.
  std::string ExeDir;

 private:
  // What a line asks of the run loop: "goto", "include", "if", "else", "break".
  struct ControlResult {
    std::string Keyword;
    std::string Argument;
  };
  struct ScriptLine {
    std::string Text;
    int IncludeDepth = 0;
    LineOrigin Origin;
  };
  using ScriptList = std::list<ScriptLine>;
  struct RunPosition {
    ScriptList& List;
    ScriptList::iterator Line;
    size_t Index = 0;
    size_t Includes = 0;  // "include" lines acted on so far
  };

  // Run loop and control flow.
  void RunList(ScriptList& list);
  ScriptList ReadScriptList(const std::string& path, int includeDepth);
  ControlResult ExecuteLine(const std::string& line);
  ControlResult RunCommand(const LineHead& head, const std::string& word, const std::string& rest,
                           int32_t bigNo);
  void ActOnControl(const ControlResult& control, RunPosition& run);
  void JumpToLabel(const std::string& label, RunPosition& run);
  void InsertInclude(const std::string& path, RunPosition& run);
  void SkipFalseCondition(RunPosition& run);
  void SkipElseBranch(RunPosition& run);
  void WarnIfMiscounted(const ScriptLine& line, bool countedAsIf, bool countedAsEndif);
  // A line that runs no command: a warning unless it is a label.
  void ReportNoCommand(const LineHead& head);
  void NoteGotoTargets(ScriptList::const_iterator begin, ScriptList::const_iterator end);
  bool IsLabel(const std::string& trimmedLine) const;
  // Logs a warning whose detail line names the given script line.
  void WarnAt(const ScriptLine& line, const std::string& text);

  // Commands.
  ControlResult IncludeCommand(const std::string& rest);
  ControlResult IfCommand(const std::string& written, const std::string& expanded);
  void MountFsCommand(const std::string& rest);
  void GameTypeCommand(const std::string& rest);
  void ProgressBarCommand(const std::string& rest);
  void WriteCommand(const std::string& rest);
  std::string ReadRegistryValue(const std::string& expression);

  // Configuration.
  void LoadConfigFile(const std::string& path, const std::string& shownName);
  void ReadVariables(const pugi::xml_node& element);
  std::string ConfigValue(const pugi::xml_node& value);
  void ReadGames(const pugi::xml_node& root);
  void ReadFatExceptions(const pugi::xml_node& fileSystem, TFatExceptionTable& table);
  void ReadProgressSettings(const pugi::xml_node& root);

  void Log(uint8_t level, const std::string& text);
  // "file:line: text" of the line being run; empty for lines without a file.
  std::string CurrentOrigin() const;

  // Task lines, archive mounts and file commands (TaskCommands.cpp).
  // A line for the file system needs a mounted one with a FAT; a line for an
  // archive ID needs a mount of that ID. Warns and refuses otherwise.
  bool HasTaskTarget(const std::string& bigId);
  void AddTaskCommand(uint8_t operation, const std::string& rest, int32_t bigNo);
  std::optional<TTask> EntryTask(uint8_t operation, const std::string& name, int32_t bigNo,
                                 const std::string& bigId);
  void ExtractCommand(const std::string& rest, int32_t bigNo);
  void DeleteCommand(const std::string& rest, int32_t bigNo);
  void MountBigCommand(const std::string& rest, bool createNew);
  void CopyCommand(const std::string& rest);
  void MkdirCommand(const std::string& rest);
  void RmdirCommand(const std::string& rest);
  void FshHashingCommand(const std::string& rest);

  // Operation and name of every add and replace task, for the check that a
  // script does not define one twice.
  std::unordered_set<std::string> taskKeys_;
  // The line being run, named in the detail line after each of its warnings.
  const ScriptLine* currentLine_ = nullptr;
  // The arguments of the "goto" lines of the list, as written: the lines
  // they name are labels, not misspelt commands.
  std::unordered_set<std::string> gotoTargets_;
  int noCommandLines_ = 0;
};

}  // namespace kfs
