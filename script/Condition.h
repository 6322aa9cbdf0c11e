// The condition of an "if" line: two texts and the operator "==" or "!=".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kfs {

struct ConditionSides {
  std::string Left;  // as in the text, not yet evaluated
  std::string Right;
  bool Equal = true;  // "==" rather than "!="
};

struct ParsedCondition {
  std::optional<ConditionSides> Sides;
  // Why there are no sides: "no == or != operator", "no left side",
  // "no right side" or "more than one operator".
  std::string Problem;
};

// Cuts the text at "==" and, failing two items there, at "!=", as the
// executor always has; a cut that leaves a side empty or the other operator
// in a side is no condition.
ParsedCondition SplitCondition(std::string_view text);

}  // namespace kfs
