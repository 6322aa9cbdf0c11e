// The default configuration document, compiled into the program.
#pragma once

#include <string_view>

namespace kfs {

std::string_view EmbeddedConfig();

}  // namespace kfs
