// One script line: taking it apart and running its command.
#include "common/Error.h"
#include "common/StrUtil.h"
#include "platform/Paths.h"
#include "script/CommandTable.h"
#include "script/Condition.h"
#include "script/KFSscnparser.h"
#include "script/ScriptText.h"

namespace kfs {

scnparser::ControlResult scnparser::ExecuteLine(const std::string& line) {
  const LineHead head = SplitCommandLine(line);
  if (head.Ignored) return {};
  try {
    // "set" sees its arguments before expansion, so that it can name variables.
    if (head.Word == "set") SetCommand(head.Rest);
    const std::string rest = ExpandVariables(head.Rest);
    std::string word = head.Word;
    int32_t bigNo = -1;
    const size_t bar = word.find('|');
    if (bar != std::string::npos) {
      // A "|N" suffix names the archive that receives the new files.
      const std::string suffix = Trim(std::string_view(word).substr(bar + 1));
      const std::optional<int32_t> number = ArchiveNumber(suffix);
      // The line is refused: its files must not land in another archive.
      if (!number) {
        Log(llWarning, "Invalid big number: zdata_" + suffix + ".big");
        return {};
      }
      bigNo = *number;
      word = Trim(std::string_view(word).substr(0, bar));
    }
    return RunCommand(head, word, rest, bigNo);
  } catch (const KfsError& error) {
    // A bad line never stops the script.
    Log(llWarning, error.what());
    return {};
  }
}

scnparser::ControlResult scnparser::RunCommand(const LineHead& head, const std::string& word,
                                               const std::string& rest, int32_t bigNo) {
  const std::string& wholeLine = head.Whole;
  if (!FindCommand(head)) {
    ReportNoCommand(head);
    return {};
  }
  if (word == "-r") AddTaskCommand(opReplace, rest, bigNo);
  if (word == "-a") AddTaskCommand(opAdd, rest, bigNo);
  if (word == "-ar") AddTaskCommand(opAddOrReplace, rest, bigNo);
  if (word == "-e") ExtractCommand(rest, bigNo);
  if (word == "-del") DeleteCommand(rest, bigNo);
  if (word == "mountfs") MountFsCommand(rest);
  if (word == "mountbig") MountBigCommand(rest, false);
  if (word == "createbig") MountBigCommand(rest, true);
  if (word == "disablebh" || wholeLine == "disablebh") {
    BhEnabled = false;
    Log(llDetail, ".bh files disabled");
  }
  if (word == "copy") CopyCommand(rest);
  if (word == "include") return IncludeCommand(rest);
  if (word == "trace") Log(llTrace, rest);
  if (word == "break" || wholeLine == "break") {
    Log(llBreak, rest);
    return {"break", ""};
  }
  if (word == "if") return IfCommand(head.Rest, rest);
  if (word == "else" || wholeLine == "else") return {"else", ""};
  if (word == "goto") return {"goto", rest};
  if (word == "mkdir") MkdirCommand(rest);
  if (word == "rmdir") RmdirCommand(rest);
  if (word == "fshhashing") FshHashingCommand(rest);
  if (word == "fshhash") FshHash = rest;
  if (word == "gametype") GameTypeCommand(rest);
  if (word == "progressbar") ProgressBarCommand(rest);
  if (word == "write") WriteCommand(rest);
  return {};
}

scnparser::ControlResult scnparser::IncludeCommand(const std::string& rest) {
  const IncludeTarget target = ResolveInclude(rest);
  if (!target.Problem.empty()) {
    Log(llWarning, target.Problem);
    return {};
  }
  Log(llDetail, "Including " + target.Path);
  return {"include", target.Path};
}

// "if left == right" or "if left != right". The expanded text decides, as it
// always has; when it holds no single operator (a variable that expanded to
// nothing, say) the text as written decides, its sides expanded one by one.
// A condition that is neither counts as false: the lines it guards must not
// run on a typing mistake.
scnparser::ControlResult scnparser::IfCommand(const std::string& written,
                                              const std::string& expanded) {
  ParsedCondition condition = SplitCondition(expanded);
  if (!condition.Sides) {
    condition = SplitCondition(written);
    if (condition.Sides) {
      condition.Sides->Left = ExpandVariables(condition.Sides->Left);
      condition.Sides->Right = ExpandVariables(condition.Sides->Right);
    }
  }
  if (!condition.Sides) {
    Log(llWarning, "Malformed condition taken as false (" + condition.Problem + "): " + written);
    return {"if", "false"};
  }
  const std::string left = EvaluateValue(condition.Sides->Left);
  const std::string right = EvaluateValue(condition.Sides->Right);
  const std::string op = condition.Sides->Equal ? " == " : " != ";
  const bool holds = (left == right) == condition.Sides->Equal;
  const std::string verdict = holds ? "true" : "false";
  Log(llDetail, "\"" + left + op + right + "\" is " + verdict);
  return {"if", verdict};
}

void scnparser::MountFsCommand(const std::string& rest) {
  if (!FSDir.empty()) {
    Log(llWarning, "FS already mounted");
    return;
  }
  if (HasNulByte(rest)) {
    Log(llWarning, "Invalid directory name (holds a NUL byte): " + ShowNulBytes(rest));
    return;
  }
  FSDir = NormalizePath(rest, true);
}

void scnparser::GameTypeCommand(const std::string& rest) {
  CurrentGame = rest;
  const TGame game = GetCurrentGame();
  if (!game.Title.empty()) {
    Log(llDetail, "Game type is set to " + game.Title);
    return;
  }
  Log(llWarning, "Missing game info for '" + rest + "'. Using default game type: " + DefaultGame);
  CurrentGame = DefaultGame;
}

void scnparser::ProgressBarCommand(const std::string& rest) {
  const bool on = rest == "1" || rest == "on";
  SetVariable("$_SHOWPROGRESS$", on ? "1" : "0", false);
  Log(llDetail, on ? "Progress bar turned on" : "Progress bar turned off");
}

void scnparser::Log(uint8_t level, const std::string& text) {
  if (!Eventer) return;
  Eventer->Log(this, level, text);
  // Editors can follow "file:line:" to the line that caused the problem.
  if (level != llWarning && level != llFatal) return;
  const std::string origin = CurrentOrigin();
  if (!origin.empty()) Eventer->Log(this, llDetail, origin);
}

std::string scnparser::CurrentOrigin() const {
  if (!currentLine_ || !currentLine_->Origin.File) return std::string();
  return OriginText(currentLine_->Origin, currentLine_->Text);
}

}  // namespace kfs
