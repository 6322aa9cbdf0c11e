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
  return "";
}

std::string Plural(size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The evaluator of the check: the configuration's variables, no reporter, so
// that reading values (registry, exists) says nothing and changes nothing.
void PrepareEvaluator(scnparser& evaluator, const scnparser& configured) {
  evaluator.Variables = configured.Variables;
  evaluator.Eventer = nullptr;
}

CheckReport Analyse(ScriptCheckReader& reader, const scnparser& configured, CheckReport& report) {
  CheckScriptLines(reader.Lines(), configured, report);
  std::stable_sort(report.Findings.begin(), report.Findings.end(),
                   [](const CheckFinding& a, const CheckFinding& b) { return a.Order < b.Order; });
  return std::move(report);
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
  scnparser evaluator;
  PrepareEvaluator(evaluator, configured);
  CheckReport report;
  ScriptCheckReader reader(evaluator, report);
  reader.ReadFile(path);
  return Analyse(reader, configured, report);
}

CheckReport CheckScriptText(const std::string& text, const std::string& name,
                            const scnparser& configured) {
  scnparser evaluator;
  PrepareEvaluator(evaluator, configured);
  CheckReport report;
  ScriptCheckReader reader(evaluator, report);
  reader.ReadText(text, name);
  return Analyse(reader, configured, report);
}

std::string FindingLine(const CheckFinding& finding) {
  const std::string file = finding.Origin.File ? *finding.Origin.File : std::string("<script>");
  return file + ":" + std::to_string(finding.Origin.Number) + ": " + KindName(finding.Severity) +
         ": " + finding.Text;
}

std::string CheckSummary(const CheckReport& report, const std::string& path) {
  const size_t problems = report.Problems();
  if (problems == 0) return "No problems found in " + path;
  return Plural(problems, "problem") + " found in " + path + " (" +
         Plural(report.Count(CheckFinding::kError), "error") + ", " +
         Plural(report.Count(CheckFinding::kWarning), "warning") + ")";
}

}  // namespace kfs
