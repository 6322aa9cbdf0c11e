/*
 * Reads a script and its includes depth-first into one flat list. Each line is split, a "set" is
 * applied to the evaluator and the rest is expanded. An include line is followed at once by the
 * lines of its file, before the next line of the file that includes it. read_ lets each file be
 * read only once, and reading_ holds the chain of open files for the self-inclusion check.
 */
#include "script/ScriptCheckReader.h"

#include <algorithm>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "script/CommandTable.h"
#include "script/KFSscnparser.h"

namespace kfs {

void ScriptCheckReader::ReadFile(const std::string& path) {
  ReadInto(path, 0, nullptr);
}

// The name goes into read_ and reading_ like a path, so an include of that name counts as
// self-inclusion.
void ScriptCheckReader::ReadText(const std::string& text, const std::string& name) {
  read_.insert(name);
  reading_.push_back(name);
  AddLines(SplitScriptText(text), std::make_shared<const std::string>(name), 0);
  reading_.pop_back();
}

void ScriptCheckReader::ReadInto(const std::string& path, int depth,
                                 const LineOrigin* includedFrom) {
  ScriptFileText text;
  try {
    text = ReadScriptFile(path);
  } catch (const KfsError& error) {
    Problem(includedFrom ? *includedFrom : LineOrigin{},
            "Including failed: " + std::string(error.what()));
    return;
  }
  // Only included files are capped; the top file is read whatever its length.
  if (includedFrom && lines_.size() + text.Lines.size() > kMaxIncludedListSize) {
    Problem(*includedFrom, "Including skipped: " + path + " would make the script longer than " +
                               std::to_string(kMaxIncludedListSize) + " lines");
    return;
  }
  read_.insert(path);
  reading_.push_back(path);
  const auto file = std::make_shared<const std::string>(path);
  // The file's lines will start at index lines_.size(), so line number n has lines_.size() + n - 1
  // lines read before it.
  for (const int32_t number : text.LinesWithReplacements)
    report_.Add(CheckFinding::kWarning, {file, number}, kUnrepresentableCharacter,
                lines_.size() + static_cast<size_t>(number) - 1);
  AddLines(std::move(text.Lines), file, depth);
  reading_.pop_back();
}

void ScriptCheckReader::AddLines(std::vector<std::string> texts,
                                 const std::shared_ptr<const std::string>& file, int depth) {
  int32_t number = 0;
  for (std::string& text : texts) {
    CheckedLine line;
    line.Origin = {file, ++number};
    line.Text = std::move(text);
    AddLine(std::move(line), depth);
  }
}

// Records the line; a "set" takes effect for the lines after it, an
// "include" reads its file next.
void ScriptCheckReader::AddLine(CheckedLine line, int depth) {
  line.Head = SplitCommandLine(line.Text);
  const LineHead& head = line.Head;
  if (!head.Ignored) {
    try {
      // The set runs before expansion, so a set line's rest is expanded with its new value. On
      // failure, the error is reported and the unexpanded rest is kept.
      if (head.Word == "set") evaluator_.SetCommand(head.Rest);
      line.Expanded = evaluator_.ExpandVariables(head.Rest);
    } catch (const KfsError& error) {
      report_.Add(CheckFinding::kError, line.Origin, error.what(), lines_.size());
      line.Expanded = head.Rest;
    }
  }
  lines_.push_back(std::move(line));
  const CheckedLine& added = lines_.back();
  // A copy is passed because following the include appends to lines_, which may reallocate and
  // leave a reference into it dangling.
  if (!added.Head.Ignored && CommandWordOf(added.Head) == "include" && !added.Head.Word.empty())
    FollowInclude(CheckedLine(added), depth);
}

void ScriptCheckReader::FollowInclude(const CheckedLine& line, int depth) {
  const IncludeTarget target = ResolveInclude(line.Expanded);
  const std::string& path = target.Path;
  if (!target.Problem.empty()) {
    Problem(line.Origin, target.Problem);
  } else if (std::find(reading_.begin(), reading_.end(), path) != reading_.end()) {
    // A run would go round until its depth limit.
    Problem(line.Origin, "Including skipped: " + path + " includes itself");
  } else if (depth + 1 > kMaxIncludeDepth) {
    Problem(line.Origin, "Including skipped: " + path + " is nested more than " +
                             std::to_string(kMaxIncludeDepth) + " levels deep");
  } else if (!read_.contains(path)) {
    ReadInto(path, depth + 1, &line.Origin);
  }
}

// Every problem of reading belongs to the line last read (an include line),
// or to the line being read.
void ScriptCheckReader::Problem(const LineOrigin& origin, const std::string& text) {
  // Order 0 when nothing is read yet, as for a top file that fails to open.
  const size_t order = lines_.empty() ? 0 : lines_.size() - 1;
  report_.Add(CheckFinding::kError, origin, text, order);
}

}  // namespace kfs
