// Text saved as UTF-16 with a byte-order mark (what Windows editors call
// "Unicode"), turned into the program's 8-bit text, which is UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kfs {

struct Utf16Conversion {
  std::string Text;  // UTF-8, without the byte-order mark
  // Line numbers (1-based, lines broken at CR LF, LF or CR) holding a
  // character that UTF-8 cannot carry (an unpaired surrogate), each once;
  // such a character becomes U+FFFD.
  std::vector<int32_t> LinesWithReplacements;
};

// Nothing when the bytes do not start with a UTF-16 byte-order mark (FF FE
// little-endian, FE FF big-endian). A trailing odd byte counts as a
// character that cannot be carried.
std::optional<Utf16Conversion> ConvertUtf16Text(std::string_view bytes);

}  // namespace kfs
