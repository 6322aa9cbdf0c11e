// The first pass of the script check: every line of a script and of the files
// it includes, read once, in the order a run would meet them without jumps,
// with variables expanded as far as the lines before them set them.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/ScriptCheck.h"
#include "script/ScriptSource.h"
#include "script/ScriptText.h"

namespace kfs {

class scnparser;

struct CheckedLine {
  LineOrigin Origin;
  std::string Text;
  LineHead Head;
  std::string Expanded;  // the rest of the line with the known variables replaced
};

class ScriptCheckReader {
 public:
  // evaluator holds the configuration's variables; "set" lines change them,
  // and nothing else of it is used. Problems of reading go to report.
  ScriptCheckReader(scnparser& evaluator, CheckReport& report)
      : evaluator_(evaluator), report_(report) {}

  void ReadFile(const std::string& path);
  // Lines handed over as the text of a file of that name, includes followed.
  void ReadText(const std::string& text, const std::string& name);

  std::vector<CheckedLine>& Lines() { return lines_; }

 private:
  void ReadInto(const std::string& path, int depth, const LineOrigin* includedFrom);
  void AddLines(std::vector<std::string> texts, const std::shared_ptr<const std::string>& file,
                int depth);
  void AddLine(CheckedLine line, int depth);
  void FollowInclude(const CheckedLine& line, int depth);
  void Problem(const LineOrigin& origin, const std::string& text);

  scnparser& evaluator_;
  CheckReport& report_;
  std::vector<CheckedLine> lines_;
  std::set<std::string> read_;        // files read so far, each read once
  std::vector<std::string> reading_;  // the chain of includes being read
};

}  // namespace kfs
