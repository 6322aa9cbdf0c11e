// Whole-name matching of disk patterns with "*" and "?", letter case ignored.
#pragma once

#include <string_view>

namespace kfs {

bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace kfs
