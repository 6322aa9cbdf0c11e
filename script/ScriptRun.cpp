// The run loop: loading script files, and what the loop does with the control
// results of the lines (goto, include, if, else, break).
#include <algorithm>
#include <limits>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "platform/Files.h"
#include "script/KFSscnparser.h"
#include "script/ScriptText.h"

namespace kfs {
namespace {

// A script that includes itself would otherwise grow until memory runs out.
constexpr int kMaxIncludeDepth = 64;
constexpr size_t kMaxIncludedListSize = 1000000;
constexpr size_t kMaxIncludesPerRun = 10000;

// The temporary scripts of the command-line operations report nothing about
// themselves.
constexpr const char* kTemporaryScript = "~tmpscript";

bool Contains(const std::string& line, const char* part) {
  return line.find(part) != std::string::npos;
}

// An "else" line as the executor sees it (comments and short lines are none).
bool IsElseLine(const std::string& line) {
  const LineHead head = SplitLineHead(line);
  if (head.Ignored) return false;
  const std::string word = head.Word.substr(0, head.Word.find('|'));
  return Trim(word) == "else" || head.Whole == "else";
}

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
  Lines = ReadScriptFile(fileName);
  RunScriptLines(Lines);
  if (Tasks.empty() && fileName != kTemporaryScript) Log(llDetail, "Script done: " + fileName);
}

void scnparser::RunScriptLines(std::vector<std::string>& lines) {
  Log(llSection, "parse");
  ScriptList list;
  for (std::string& line : lines) list.push_back({std::move(line), 0});
  RunPosition run{list, list.begin(), 0};
  while (run.Line != list.end()) {
    if (Eventer) Eventer->SetProgress(ClampToInt32(run.Index), ClampToInt32(list.size()));
    ActOnControl(ExecuteLine(run.Line->Text), run);
    if (run.Line != list.end()) ++run.Line;
    ++run.Index;
    CurrentLine = ClampToInt32(run.Index);
  }
  lines.clear();
  lines.reserve(list.size());
  for (ScriptLine& line : list) lines.push_back(std::move(line.Text));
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
  std::vector<std::string> included;
  try {
    included = ReadScriptFile(path);
  } catch (const KfsError& error) {
    Log(llWarning, "Including failed: " + std::string(error.what()));
    return;
  }
  if (run.List.size() + included.size() > kMaxIncludedListSize) {
    Log(llWarning, "Including skipped: " + path + " would make the script longer than " +
                       std::to_string(kMaxIncludedListSize) + " lines");
    return;
  }
  auto next = std::next(run.Line);
  for (std::string& line : included) run.List.insert(next, {std::move(line), depth});
}

// From the "if" line on: the line of the matching "endif" (or "else" of the
// same depth) becomes the current one, so the run resumes after it. Without
// one, the run ends. The search looks for "if " and "endif" anywhere in the
// raw lines, comments included.
void scnparser::SkipFalseCondition(RunPosition& run) {
  int depth = -1;
  for (; run.Line != run.List.end(); ++run.Line, ++run.Index) {
    const std::string& line = run.Line->Text;
    if (Contains(line, "endif") && depth <= 0) return;
    if (depth == 0 && IsElseLine(line)) return;
    if (Contains(line, "if ")) ++depth;
    if (Contains(line, "endif")) --depth;
  }
}

// An "else" reached after a true branch: on to the matching "endif".
void scnparser::SkipElseBranch(RunPosition& run) {
  int depth = 0;
  ++run.Line;
  ++run.Index;
  for (; run.Line != run.List.end(); ++run.Line, ++run.Index) {
    const std::string& line = run.Line->Text;
    if (Contains(line, "endif") && depth <= 0) return;
    if (Contains(line, "if ")) ++depth;
    if (Contains(line, "endif")) --depth;
  }
}

}  // namespace kfs
