/*
 * A table of the script's command words, each with its argument form, argument counts and whether
 * the word alone runs it. Around the table sit helpers that read a split line head: finding a
 * command, taking the word without its "|N" suffix, wording the problem for a line that runs
 * nothing, and parsing archive numbers and hashing modes. Further helpers recognise the block
 * lines if/else/endif. Lookups walk the table in order, and the first match wins.
 */
#include "script/CommandTable.h"

#include <array>

#include "common/StrUtil.h"

namespace kfs {
namespace {

using enum ArgumentForm;

// In the order the executor tries them.
constexpr std::array<CommandSpec, 25> kCommands = {{
    {"set", false, kList, 1, 2},        {"-r", false, kList, 2, 3},
    {"-a", false, kList, 2, 3},         {"-ar", false, kList, 2, 3},
    {"-e", false, kList, 2, 3},         {"-del", false, kList, 1, 2},
    {"mountfs", false, kText, 0, 0},    {"mountbig", false, kList, 2, 2},
    {"createbig", false, kList, 2, 2},  {"disablebh", true, kNone, 0, 0},
    {"copy", false, kList, 2, 2},       {"include", false, kText, 0, 0},
    {"trace", false, kAnyText, 0, 0},   {"break", true, kAnyText, 0, 0},
    {"if", false, kCondition, 0, 0},    {"else", true, kNone, 0, 0},
    {"endif", true, kNone, 0, 0},       {"goto", false, kText, 0, 0},
    {"mkdir", false, kText, 0, 0},      {"rmdir", false, kText, 0, 0},
    {"fshhashing", false, kText, 0, 0}, {"fshhash", false, kText, 0, 0},
    {"gametype", false, kText, 0, 0},   {"progressbar", false, kText, 0, 0},
    {"write", false, kList, 2, 2},
}};

// The index is the mode number, so this order is part of the meaning: "off" is 0 and
// "group_retrieve_and_random" is 5.
constexpr std::array<const char*, 6> kHashingModes = {
    "off",         "retrieve_only",     "retrieve_and_random",
    "random_only", "group_random_only", "group_retrieve_and_random"};

const CommandSpec* FindWord(std::string_view word) {
  for (const CommandSpec& spec : kCommands)
    if (spec.Word == word) return &spec;
  return nullptr;
}

bool Contains(const std::string& line, const char* part) {
  return line.find(part) != std::string::npos;
}

}  // namespace

LineHead SplitCommandLine(std::string_view line) {
  LineHead head = SplitLineHead(line);
  // A line that is just "if" becomes a head whose word is "if" with nothing after it. It therefore
  // reaches the if command with a missing condition instead of being too short to run.
  if (head.Whole == "if") head = {false, "if", "if", ""};
  return head;
}

std::string CommandWordOf(const LineHead& head) {
  if (head.Word.empty()) return head.Whole;
  // "copy|3" gives "copy". Without a "|", find yields npos and the whole word is kept, then
  // trimmed.
  return Trim(std::string_view(head.Word).substr(0, head.Word.find('|')));
}

const CommandSpec* FindCommand(const LineHead& head) {
  if (head.Ignored) return nullptr;
  if (!head.Word.empty()) return FindWord(CommandWordOf(head));
  const CommandSpec* spec = FindWord(head.Whole);
  // A one-token line runs a command only when that entry is marked WholeLine (disablebh, break,
  // else, endif). "mkdir" alone gives null.
  return spec && spec->WholeLine ? spec : nullptr;
}

bool IsBareCommandWord(const LineHead& head) {
  if (head.Ignored || !head.Word.empty()) return false;
  const CommandSpec* spec = FindWord(head.Whole);
  return spec && !spec->WholeLine;
}

std::string NoCommandProblem(const LineHead& head) {
  // "mkdir" alone reports "Missing arguments: mkdir". Any other text has its NUL bytes made
  // visible by ShowNulBytes.
  if (IsBareCommandWord(head)) return "Missing arguments: " + head.Whole;
  return "Unknown command: " + ShowNulBytes(CommandWordOf(head));
}

std::optional<int32_t> ArchiveNumber(const std::string& suffix) {
  const std::optional<int32_t> number = ParseNumberText(suffix);
  // Accepts -1 through 99, so "100" and "-2" give nothing.
  if (!number || *number > 99 || *number < -1) return std::nullopt;
  return number;
}

std::optional<uint8_t> FshHashingMode(std::string_view keyword) {
  for (size_t mode = 0; mode < kHashingModes.size(); ++mode)
    if (keyword == kHashingModes[mode]) return static_cast<uint8_t>(mode);
  return std::nullopt;
}

bool IsIfLine(const LineHead& head) {
  // This needs a command word, so a bare "if" that went through SplitLineHead, as the string
  // overloads below do, is not an if line here, unlike after SplitCommandLine.
  return !head.Ignored && !head.Word.empty() && CommandWordOf(head) == "if";
}
bool IsElseLine(const LineHead& head) {
  // CommandWordOf falls back to the whole line, so "else" matches both alone and as the first
  // word.
  return !head.Ignored && CommandWordOf(head) == "else";
}
bool IsEndifLine(const LineHead& head) {
  return !head.Ignored && CommandWordOf(head) == "endif";
}

bool IsIfLine(const std::string& line) {
  return IsIfLine(SplitLineHead(line));
}
bool IsElseLine(const std::string& line) {
  return IsElseLine(SplitLineHead(line));
}
bool IsEndifLine(const std::string& line) {
  return IsEndifLine(SplitLineHead(line));
}

bool CountsAsIf(const std::string& line) {
  // A plain substring test: "if " anywhere counts, inside a comment or at the end of a longer word
  // followed by a blank.
  return Contains(line, "if ");
}
bool CountsAsEndif(const std::string& line) {
  return Contains(line, "endif");
}

}  // namespace kfs
