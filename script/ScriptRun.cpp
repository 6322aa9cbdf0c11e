// The run loop: loading script files, and what the loop does with the control
// results of the lines (goto, include, if, else, break).
#include <algorithm>
#include <limits>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "platform/Files.h"
#include "script/CommandTable.h"
#include "script/KFSscnparser.h"
#include "script/ScriptText.h"

namespace kfs {
namespace {

constexpr size_t kMaxIncludesPerRun = 10000;
// A binary file run as a script would otherwise fill the log.
constexpr int kMaxNoCommandWarnings = 100;

// The temporary scripts of the command-line operations report nothing about
// themselves.
constexpr const char* kTemporaryScript = "~tmpscript";

int32_t ClampToInt32(size_t value) {
  return static_cast<int32_t>(std::min<size_t>(value, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void scnparser::RunScriptFile(const std::string& fileName) {
  if (!platform::FileExists(fileName)) {
    if (HasNulByte(fileName))
      Log(llWarning, "Invalid file name (holds a NUL byte): " + ShowNulBytes(fileName));
    else if (fileName != kTemporaryScript)
      Log(llWarning, "File not found: " + fileName);
    return;
  }
  Log(llHeading, "Loading " + fileName);
  ScriptList list = ReadScriptList(fileName, 0);
  RunList(list);
  Lines.clear();
  Lines.reserve(list.size());
  for (ScriptLine& line : list) Lines.push_back(std::move(line.Text));
  if (Tasks.empty() && fileName != kTemporaryScript) Log(llDetail, "Script done: " + fileName);
}

void scnparser::RunScriptLines(std::vector<std::string>& lines) {
  ScriptList list;
  for (std::string& line : lines) list.push_back({std::move(line), 0, {}});
  RunList(list);
  lines.clear();
  lines.reserve(list.size());
  for (ScriptLine& line : list) lines.push_back(std::move(line.Text));
}

// The lines of a file, each knowing where it came from; a character that a
// UTF-16 file could not carry over is a warning naming its line.
scnparser::ScriptList scnparser::ReadScriptList(const std::string& path, int includeDepth) {
  ScriptFileText text = ReadScriptFile(path);
  const auto file = std::make_shared<const std::string>(path);
  ScriptList list;
  int32_t number = 0;
  for (std::string& line : text.Lines)
    list.push_back({std::move(line), includeDepth, {file, ++number}});
  // The numbers rise: one walk down the list finds every line.
  auto line = list.begin();
  int32_t at = 1;
  for (const int32_t replaced : text.LinesWithReplacements) {
    for (; at < replaced && line != list.end(); ++at) ++line;
    if (line != list.end()) WarnAt(*line, kUnrepresentableCharacter);
  }
  return list;
}

void scnparser::RunList(ScriptList& list) {
  Log(llSection, "parse");
  gotoTargets_.clear();
  NoteGotoTargets(list.begin(), list.end());
  RunPosition run{list, list.begin(), 0};
  while (run.Line != list.end()) {
    if (Eventer) Eventer->SetProgress(ClampToInt32(run.Index), ClampToInt32(list.size()));
    currentLine_ = &*run.Line;
    ActOnControl(ExecuteLine(run.Line->Text), run);
    if (run.Line != list.end()) ++run.Line;
    ++run.Index;
    CurrentLine = ClampToInt32(run.Index);
  }
  currentLine_ = nullptr;
}

void scnparser::ActOnControl(const ControlResult& control, RunPosition& run) {
  if (control.Keyword == "goto") {
    JumpToLabel(control.Argument, run);
  } else if (control.Keyword == "include") {
    InsertInclude(control.Argument, run);
  } else if (control.Keyword == "if" && control.Argument == "false") {
    SkipFalseCondition(run);
  } else if (control.Keyword == "else") {
    SkipElseBranch(run);
  } else if (control.Keyword == "break") {
    run.Line = run.List.end();
    run.Index = run.List.size();
  }
}

// The first line whose trimmed text is the label; the run goes on after it.
void scnparser::JumpToLabel(const std::string& label, RunPosition& run) {
  size_t index = 0;
  for (auto line = run.List.begin(); line != run.List.end(); ++line, ++index) {
    if (Trim(line->Text) == label) {
      run.Line = line;
      run.Index = index;
      return;
    }
  }
  Log(llWarning, "Label missing: " + label);
}

// The included lines run next and stay in the list.
void scnparser::InsertInclude(const std::string& path, RunPosition& run) {
  const int depth = run.Line->IncludeDepth + 1;
  if (depth > kMaxIncludeDepth) {
    Log(llWarning, "Including skipped: " + path + " is nested more than " +
                       std::to_string(kMaxIncludeDepth) + " levels deep");
    return;
  }
  if (++run.Includes > kMaxIncludesPerRun) {
    Log(llWarning, "Including skipped: " + path + " would be include number " +
                       std::to_string(run.Includes) + " of this run, more than " +
                       std::to_string(kMaxIncludesPerRun));
    return;
  }
  ScriptList included;
  try {
    included = ReadScriptList(path, depth);
  } catch (const KfsError& error) {
    Log(llWarning, "Including failed: " + std::string(error.what()));
    return;
  }
  if (run.List.size() + included.size() > kMaxIncludedListSize) {
    Log(llWarning, "Including skipped: " + path + " would make the script longer than " +
                       std::to_string(kMaxIncludedListSize) + " lines");
    return;
  }
  NoteGotoTargets(included.begin(), included.end());
  run.List.splice(std::next(run.Line), included);
}

// From the "if" line on: the line of the matching "endif" (or "else" of the
// same depth) becomes the current one, so the run resumes after it. Without
// one, the run ends. The search looks for "if " and "endif" anywhere in the
// raw lines, comments included; scripts rely on that, so a line counted that
// is no "if" or "endif" gets a warning instead.
void scnparser::SkipFalseCondition(RunPosition& run) {
  const ScriptLine& ifLine = *run.Line;
  int depth = -1;
  for (bool first = true; run.Line != run.List.end(); ++run.Line, ++run.Index, first = false) {
    const std::string& line = run.Line->Text;
    const bool endif = CountsAsEndif(line);
    if (endif && depth <= 0) {
      WarnIfMiscounted(*run.Line, false, true);
      return;
    }
    if (depth == 0 && IsElseLine(line)) return;
    // The "if" line opens the block even when written without a condition.
    const bool opens = first || CountsAsIf(line);
    if (opens) ++depth;
    if (endif) --depth;
    if (!first) WarnIfMiscounted(*run.Line, opens, endif);
  }
  WarnAt(ifLine, "No endif for this false condition: the rest of the script was skipped");
}

// An "else" reached after a true branch: on to the matching "endif".
void scnparser::SkipElseBranch(RunPosition& run) {
  const ScriptLine& elseLine = *run.Line;
  int depth = 0;
  ++run.Line;
  ++run.Index;
  for (; run.Line != run.List.end(); ++run.Line, ++run.Index) {
    const std::string& line = run.Line->Text;
    const bool endif = CountsAsEndif(line);
    if (endif && depth <= 0) {
      WarnIfMiscounted(*run.Line, false, true);
      return;
    }
    const bool opens = CountsAsIf(line);
    if (opens) ++depth;
    if (endif) --depth;
    WarnIfMiscounted(*run.Line, opens, endif);
  }
  WarnAt(elseLine, "No endif for this else: the rest of the script was skipped");
}

void scnparser::WarnIfMiscounted(const ScriptLine& line, bool countedAsIf, bool countedAsEndif) {
  if (countedAsIf && !IsIfLine(line.Text))
    WarnAt(line, "While a false condition was skipped, this line counted as a nested \"if\"");
  if (countedAsEndif && !IsEndifLine(line.Text))
    WarnAt(line, "While a false condition was skipped, this line counted as an \"endif\"");
}

void scnparser::WarnAt(const ScriptLine& line, const std::string& text) {
  const ScriptLine* running = currentLine_;
  currentLine_ = &line;
  Log(llWarning, text);
  currentLine_ = running;
}

void scnparser::NoteGotoTargets(ScriptList::const_iterator begin, ScriptList::const_iterator end) {
  for (auto line = begin; line != end; ++line) {
    if (line->Text.find("goto") == std::string::npos) continue;
    const LineHead head = SplitLineHead(line->Text);
    if (!head.Word.empty() && CommandWordOf(head) == "goto") gotoTargets_.insert(head.Rest);
  }
}

// A label is any line a "goto" names; by custom one starting with ":".
bool scnparser::IsLabel(const std::string& trimmedLine) const {
  if (trimmedLine.starts_with(':') || gotoTargets_.contains(trimmedLine)) return true;
  for (const std::string& target : gotoTargets_) {
    if (target.find('$') == std::string::npos) continue;
    try {
      if (ExpandVariables(target) == trimmedLine) return true;
    } catch (const KfsError&) {
      // A target too long to expand names no line.
    }
  }
  return false;
}

void scnparser::ReportNoCommand(const LineHead& head) {
  if (IsLabel(head.Whole)) return;
  if (++noCommandLines_ > kMaxNoCommandWarnings) {
    if (noCommandLines_ == kMaxNoCommandWarnings + 1)
      Log(llWarning, "More lines are no command; they are not reported one by one");
    return;
  }
  Log(llWarning, NoCommandProblem(head));
}

}  // namespace kfs
