// The script check behind "-check": reads a script and everything it
// includes, once and without following "goto", runs nothing that changes
// anything, and reports what would go wrong in a run, each with file and
// line, and what the script would do outside the game's own files.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "script/ScriptSource.h"

namespace kfs {

class scnparser;

struct CheckFinding {
  enum Kind { kError, kWarning, kNote };  // a note is information, no problem
  Kind Severity = kError;
  LineOrigin Origin;
  std::string Text;
  size_t Order = 0;  // position of its line in reading order
};

struct CheckReport {
  std::vector<CheckFinding> Findings;  // in reading order once the check is done

  // order: the number of lines read before the finding's line.
  void Add(CheckFinding::Kind kind, const LineOrigin& origin, const std::string& text,
           size_t order);
  size_t Count(CheckFinding::Kind kind) const;
  size_t Problems() const { return Count(CheckFinding::kError) + Count(CheckFinding::kWarning); }
};

// configured supplies the variables and games of the configuration; it is
// not changed. The file must exist.
CheckReport CheckScriptFile(const std::string& path, const scnparser& configured);
// The same for a script text that is not in a file; name stands for its file.
CheckReport CheckScriptText(const std::string& text, const std::string& name,
                            const scnparser& configured);

// "file:line: error: text", as compilers write it.
std::string FindingLine(const CheckFinding& finding);
// The closing line: how many problems were found.
std::string CheckSummary(const CheckReport& report, const std::string& path);

}  // namespace kfs
