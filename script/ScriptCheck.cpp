/*
 * Runs the script check. A throwaway interpreter holds a copy of the configured variables, so the
 * reader can apply "set" lines and expand values without changing the caller's interpreter. The
 * reader gathers the lines and any reading errors, and the rules then add their own findings.
 * Finally the findings are sorted by the line order each carries. The report is counted by kind
 * and printed as compiler-style lines, followed by a summary that counts errors and warnings but
 * not notes.
 */
#include "script/ScriptCheck.h"

#include <algorithm>

#include "script/KFSscnparser.h"
#include "script/ScriptCheckReader.h"
#include "script/ScriptCheckRules.h"

namespace kfs {
namespace {

const char* KindName(CheckFinding::Kind kind) {
  switch (kind) {
    case CheckFinding::kError:
      return "error";
    case CheckFinding::kWarning:
      return "warning";
    case CheckFinding::kNote:
      return "note";
  }
  // Reached only for a value outside the enum.
  return "";
}

std::string Plural(size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// Reads the script with read(reader), then applies the rules. The reader's
// evaluator has the configuration's variables and no reporter, so that
// reading values (registry, exists) says nothing and changes nothing.
template <typename Read>
CheckReport Check(const scnparser& configured, Read read) {
  scnparser evaluator;
  evaluator.Variables = configured.Variables;
  evaluator.Eventer = nullptr;
  CheckReport report;
  ScriptCheckReader reader(evaluator, report);
  read(reader);
  CheckScriptLines(reader.Lines(), configured, report);
  // The reader and the rules add findings in separate passes; the stable sort interleaves them by
  // line and keeps each line's findings in the order they were added.
  std::stable_sort(report.Findings.begin(), report.Findings.end(),
                   [](const CheckFinding& a, const CheckFinding& b) { return a.Order < b.Order; });
  return report;
}

}  // namespace

void CheckReport::Add(CheckFinding::Kind kind, const LineOrigin& origin, const std::string& text,
                      size_t order) {
  Findings.push_back({kind, origin, text, order});
}

size_t CheckReport::Count(CheckFinding::Kind kind) const {
  return static_cast<size_t>(
      std::count_if(Findings.begin(), Findings.end(),
                    [kind](const CheckFinding& f) { return f.Severity == kind; }));
}

CheckReport CheckScriptFile(const std::string& path, const scnparser& configured) {
  return Check(configured, [&](ScriptCheckReader& reader) { reader.ReadFile(path); });
}

CheckReport CheckScriptText(const std::string& text, const std::string& name,
                            const scnparser& configured) {
  return Check(configured, [&](ScriptCheckReader& reader) { reader.ReadText(text, name); });
}

std::string FindingLine(const CheckFinding& finding) {
  return OriginPlace(finding.Origin) + ": " + KindName(finding.Severity) + ": " + finding.Text;
}

std::string CheckSummary(const CheckReport& report, const std::string& path) {
  const size_t problems = report.Problems();
  // For example, 1 error, 2 warnings and any number of notes give "3 problems found in x (1 error,
  // 2 warnings)".
  if (problems == 0) return "No problems found in " + path;
  return Plural(problems, "problem") + " found in " + path + " (" +
         Plural(report.Count(CheckFinding::kError), "error") + ", " +
         Plural(report.Count(CheckFinding::kWarning), "warning") + ")";
}

}  // namespace kfs
