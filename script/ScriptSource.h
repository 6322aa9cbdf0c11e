// Where script lines come from: reading a script file (8-bit or UTF-16 text)
// and naming a line by file and number in messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kfs {

// Limits of "include", shared by the run and the check: a script that
// includes itself would otherwise grow until memory runs out.
constexpr int kMaxIncludeDepth = 64;
constexpr size_t kMaxIncludedListSize = 1000000;

struct ScriptFileText {
  std::vector<std::string> Lines;
  // Numbers of the lines in which a character could not be carried over from
  // UTF-16 (see ConvertUtf16Text); empty for 8-bit text.
  std::vector<int32_t> LinesWithReplacements;
};

// Reads a script file into lines: 8-bit text as it is, UTF-16 with a
// byte-order mark converted to UTF-8. Raises KfsError when it cannot be read.
ScriptFileText ReadScriptFile(const std::string& path);

// The file and line number a script line was read from; File is null for
// lines that were handed over without a file (the command-line operations).
struct LineOrigin {
  std::shared_ptr<const std::string> File;
  int32_t Number = 0;
};

// "file:line", "<script>" standing for a line without a file.
std::string OriginPlace(const LineOrigin& origin);
// "file:line: text" as compilers and editors write it, with the line trimmed,
// NUL bytes shown and a long line cut short.
std::string OriginText(const LineOrigin& origin, const std::string& line);

// The file an "include" line names (its argument, variables expanded), or
// why it cannot be included: Problem is empty when Path can be read.
struct IncludeTarget {
  std::string Path;
  std::string Problem;
};
IncludeTarget ResolveInclude(const std::string& argument);

// The text of a warning for a character a UTF-16 script could not carry.
extern const char* const kUnrepresentableCharacter;

}  // namespace kfs
