// Fuzzes the interpreter's text handling: line splitting, items, arguments,
// variable expansion, value expressions and the run loop's control flow.
// Lines that would touch files or the registry, or jump, are left out, so a
// run always ends and changes nothing outside.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "script/KFSscnparser.h"
#include "script/ScriptCheck.h"
#include "script/ScriptText.h"

namespace {

bool Allowed(const std::string& line) {
  for (const char* word : {"include", "write", "goto", "registry", "mkdir", "rmdir", "copy"})
    if (kfs::ToLowerAscii(line).find(word) != std::string::npos) return false;
  return true;
}

// The check reads and never runs, so goto and the file commands may stay;
// include lines would read whatever files the input names.
void CheckWithoutIncludes(const std::string& text, const kfs::scnparser& configured) {
  std::string kept;
  for (const std::string& line : kfs::SplitScriptText(text))
    if (line.find("include") == std::string::npos) kept += line + "\n";
  const kfs::CheckReport report = kfs::CheckScriptText(kept, "fuzz.txt", configured);
  for (const kfs::CheckFinding& finding : report.Findings) kfs::FindingLine(finding);
  kfs::CheckSummary(report, "fuzz.txt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setenv("KIVOFS_REGISTRY", "/nonexistent/kivofs-fuzz-registry", 1);
  const std::string text(reinterpret_cast<const char*>(data), size);
  kfs::SplitItems(text, ",{}", " \t");
  kfs::SplitArgs(text, ':');
  kfs::BracedContent(text);
  std::vector<std::string> lines;
  for (const std::string& line : kfs::SplitScriptText(text))
    if (Allowed(line)) lines.push_back(line);

  kfs::TEventer eventer;
  kfs::scnparser parser;
  parser.Eventer = &eventer;
  parser.SetVariable("$a$", "x$b$", false);
  parser.SetVariable("$b$", "integer{0x10}", true);
  try {
    for (const std::string& line : lines) parser.EvaluateValue(parser.ExpandVariables(line));
    parser.RunScriptLines(lines);
  } catch (const kfs::KfsError&) {
    // Expansion refuses texts that grow too long; nothing else may raise.
  }
  CheckWithoutIncludes(text, parser);
  return 0;
}
