// The command words of the script language and what each expects, shared by
// the run and the check, so that both know the same commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/ScriptText.h"

namespace kfs {

enum class ArgumentForm {
  kNone,      // nothing after the word
  kAnyText,   // an optional text
  kText,      // one text, the whole rest of the line (a path may hold commas)
  kList,      // arguments cut at ","
  kCondition  // "left == right" or "left != right"
};

struct CommandSpec {
  std::string_view Word;
  bool WholeLine;  // also acts when the whole line is the word
  ArgumentForm Form;
  int MinArguments;  // for kList
  int MaxArguments;
};

// A script line taken apart as the run and the check read it: a line that is
// "if" alone is an "if" without a condition (a malformed condition), not a
// line too short to run.
LineHead SplitCommandLine(std::string_view line);

// The command a line runs: its word (without a "|N" suffix) or, for the
// commands written alone, the whole line. Null for a line that runs none.
const CommandSpec* FindCommand(const LineHead& head);
// The word of the line as FindCommand reads it: the text before a "|" of the
// command word, or the whole line when it holds no blank.
std::string CommandWordOf(const LineHead& head);
// True for a line that is a command word which needs arguments, written
// without them ("mkdir" alone).
bool IsBareCommandWord(const LineHead& head);

// What a line that runs no command is reported as: "Missing arguments: ..."
// for a bare command word, "Unknown command: ..." otherwise.
std::string NoCommandProblem(const LineHead& head);

// The archive (0..99, or -1 for none) a "|N" suffix of the command word names;
// nothing when the suffix is no such number.
std::optional<int32_t> ArchiveNumber(const std::string& suffix);

// The number of an FSH hashing mode keyword ("off" 0 ... 5); nothing for
// another text.
std::optional<uint8_t> FshHashingMode(std::string_view keyword);

// Block lines as the executor sees them (comments and short lines are none).
bool IsIfLine(const LineHead& head);
bool IsElseLine(const LineHead& head);
bool IsEndifLine(const LineHead& head);
bool IsIfLine(const std::string& line);
bool IsElseLine(const std::string& line);
bool IsEndifLine(const std::string& line);

// While a false condition is skipped, a raw line holding "if " counts as a
// nested "if" and one holding "endif" as an "endif", comments included.
bool CountsAsIf(const std::string& line);
bool CountsAsEndif(const std::string& line);

}  // namespace kfs
