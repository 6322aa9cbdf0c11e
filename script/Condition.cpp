/*
 * Parses the condition of an "if" line. Each "==" and then each "!=" is first replaced by a
 * one-character mark. The marked text is then cut into exactly two sides at the equal mark, or, if
 * that fails, at the unequal mark. A good cut gives the trimmed sides and the operator; otherwise
 * ProblemOf names the reason.
 */
#include "script/Condition.h"

#include <vector>

#include "common/StrUtil.h"
#include "script/ScriptText.h"

namespace kfs {
namespace {

// Single-character marks let each operator be cut at with one separator, and let ProblemOf find
// either one with find_first_of.
constexpr char kEqualMark = '\x02';
constexpr char kUnequalMark = '\x03';

bool HasMark(const std::string& text, char mark) {
  return text.find(mark) != std::string::npos;
}

// Sides are checked for the other operator before trimming, which would take
// a mark at a side's edge for a blank.
std::optional<ConditionSides> CutAt(const std::string& marked, char mark) {
  const std::vector<std::string> items = SplitItems(marked, std::string(1, mark), "");
  if (items.size() != 2) return std::nullopt;
  for (const std::string& item : items)
    if (HasMark(item, kEqualMark) || HasMark(item, kUnequalMark)) return std::nullopt;
  ConditionSides sides{Trim(items[0]), Trim(items[1]), mark == kEqualMark};
  if (sides.Left.empty() || sides.Right.empty()) return std::nullopt;
  return sides;
}

std::string ProblemOf(const std::string& marked) {
  const size_t first = marked.find_first_of("\x02\x03");
  if (first == std::string::npos) return "no == or != operator";
  const size_t last = marked.find_last_of("\x02\x03");
  if (Trim(std::string_view(marked).substr(0, first)).empty()) return "no left side";
  if (Trim(std::string_view(marked).substr(last + 1)).empty()) return "no right side";
  // Reached only after both cuts failed with an operator present and neither outer side blank, as
  // in "a == b == c", where the equal cut gives three items.
  return "more than one operator";
}

}  // namespace

ParsedCondition SplitCondition(std::string_view text) {
  const std::string marked = ReplaceAll(ReplaceAll(text, "==", std::string(1, kEqualMark)),
                                        "!=", std::string(1, kUnequalMark));
  std::optional<ConditionSides> sides = CutAt(marked, kEqualMark);
  if (!sides) sides = CutAt(marked, kUnequalMark);
  ParsedCondition parsed;
  if (sides)
    parsed.Sides = std::move(sides);
  else
    parsed.Problem = ProblemOf(marked);
  return parsed;
}

}  // namespace kfs
