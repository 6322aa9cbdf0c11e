/*
 * Escapes and unescapes with one ReplaceAll pass per pair of two parallel tables, in table order.
 */
#include "common/Texts.h"

#include <array>

#include "common/StrUtil.h"

namespace kfs {
namespace {

// Entry i of kPlain pairs with entry i of kEscaped, so both arrays must keep one order.
constexpr std::array<const char*, 3> kPlain = {"/", "\\", ":"};
constexpr std::array<const char*, 3> kEscaped = {"[slash]", "[backslash]", "[colon]"};

}  // namespace

std::string EscapePathChars(const std::string& name) {
  std::string result = name;
  for (size_t i = 0; i < kPlain.size(); ++i) result = ReplaceAll(result, kPlain[i], kEscaped[i]);
  return result;
}

std::string UnescapePathChars(const std::string& name) {
  std::string result = name;
  for (size_t i = 0; i < kPlain.size(); ++i) result = ReplaceAll(result, kEscaped[i], kPlain[i]);
  return result;
}

}  // namespace kfs
