/*
 * Runs the script check on the file named by the second word and prints its findings. Problems
 * come first, in report order. Notes follow under one heading, which appears only when a note
 * exists, and a summary ends the output. The exit code is 0 when report.Problems() is zero, else
 * 2.
 */
#include "frontend/CheckOp.h"

#include "log/kivoFSlog.h"
#include "platform/Files.h"
#include "script/ScriptCheck.h"

namespace kfs {
namespace {

constexpr int kNothingFound = 0;
constexpr int kProblemsFound = 2;

}  // namespace

int CheckScriptOperation(RunContext& context) {
  if (context.Arg(2).empty()) Stop(context, "Please specify a script file to check");
  const std::string path = context.PreparedFile(2);
  if (!platform::FileExists(path)) Stop(context, "File not found: " + path);
  WriteLogLine("Checking " + path);
  const CheckReport report = CheckScriptFile(path, *context.Parser);
  bool notesHeading = false;
  for (const CheckFinding& finding : report.Findings)
    if (finding.Severity != CheckFinding::kNote) WriteLogLine(FindingLine(finding));
  // Notes are printed in a second pass so that they always follow the other findings.
  for (const CheckFinding& finding : report.Findings) {
    if (finding.Severity != CheckFinding::kNote) continue;
    if (!notesHeading)
      WriteLogLine("What the script does outside the game's directory (information):");
    notesHeading = true;
    WriteLogLine(FindingLine(finding));
  }
  WriteLogLine(CheckSummary(report, path));
  return report.Problems() == 0 ? kNothingFound : kProblemsFound;
}

}  // namespace kfs
