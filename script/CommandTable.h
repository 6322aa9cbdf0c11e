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

// The command a line runs: its word (without a "|N" suffix) or, for the
// commands written alone, the whole line. Null for a line that runs none.
const CommandSpec* FindCommand(const LineHead& head);
// The word of the line as FindCommand reads it: the text before a "|" of the
// command word, or the whole line when it holds no blank.
std::string CommandWordOf(const LineHead& head);
// True for a line that is a command word which needs arguments, written
// without them ("mkdir" alone).
bool IsBareCommandWord(const LineHead& head);

// The number of an FSH hashing mode keyword ("off" 0 ... 5); nothing for
// another text.
std::optional<uint8_t> FshHashingMode(std::string_view keyword);

// Block lines as the executor sees them (comments and short lines are none).
bool IsIfLine(const std::string& line);
bool IsElseLine(const std::string& line);
bool IsEndifLine(const std::string& line);

// While a false condition is skipped, a raw line holding "if " counts as a
// nested "if" and one holding "endif" as an "endif", comments included.
bool CountsAsIf(const std::string& line);
bool CountsAsEndif(const std::string& line);

}  // namespace kfs
