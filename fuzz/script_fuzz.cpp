// Fuzzes the interpreter's text handling: line splitting, items, arguments,
// variable expansion, value expressions and the run loop's control flow,
// jumps included. Lines that would touch files or the registry are left out,
// so a run changes nothing outside. A run stops after a fixed number of
// steps (a "goto" may loop for ever); one without jumps must end within one
// step per line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "script/KFSscnparser.h"
#include "script/ScriptText.h"

namespace {

constexpr int32_t kMaxSteps = 4096;

bool Allowed(const std::string& line) {
  for (const char* word : {"include", "write", "registry", "mkdir", "rmdir", "copy"})
    if (kfs::ToLowerAscii(line).find(word) != std::string::npos) return false;
  return true;
}

// Whether a line may jump: it says "goto", or a variable could make it say so.
bool MayJump(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::string lower = kfs::ToLowerAscii(line);
    if (lower.find("goto") != std::string::npos || lower.find('$') != std::string::npos)
      return true;
  }
  return false;
}

// The run loop reports its position once per line it runs.
struct StepLimitReached {};
int32_t g_steps = 0;
void CountStep(int32_t, int32_t) {
  if (++g_steps > kMaxSteps) throw StepLimitReached();
}

// Runs the lines with the step counter in the eventer's progress hook.
void RunWithStepLimit(kfs::scnparser& parser, kfs::TEventer& eventer,
                      std::vector<std::string> lines) {
  const bool jumps = MayJump(lines);
  const size_t lineCount = lines.size();
  eventer.WindowShown = true;
  eventer.ProgressProc = CountStep;
  eventer.SectionProc = [](const char*, int32_t, int32_t) {};
  eventer.TitleProc = [](const char*) {};
  g_steps = 0;
  try {
    parser.RunScriptLines(lines);
  } catch (const StepLimitReached&) {
    if (!jumps) __builtin_trap();  // only a jump can make a run longer than its script
    return;
  }
  if (!jumps && static_cast<size_t>(g_steps) > lineCount) __builtin_trap();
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
    RunWithStepLimit(parser, eventer, lines);
  } catch (const kfs::KfsError&) {
    // Expansion refuses texts that grow too long; nothing else may raise.
  }
  return 0;
}
