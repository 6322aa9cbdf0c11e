/*
 * Checks that bytes are well-formed UTF-8 by decoding each sequence from its lead byte and
 * rejecting stray continuation bytes, cut-off sequences, overlong forms, surrogates and values
 * above U+10FFFF. Off Windows, legacy text passes through unchanged.
 */
#include "platform/TextEncoding.h"

#include <cstdint>

namespace kfs::platform {
namespace {

// Length of the sequence that starts with lead byte b, 0 when b cannot lead.
size_t SequenceLength(uint8_t b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    const size_t length = SequenceLength(lead);
    // A sequence that would run past the end of the text is rejected; for example, a lone 0xC3 as
    // the last byte fails here.
    if (length == 0 || length > text.size() - i) return false;
    // The lead byte keeps its low 7 - length bits (5, 4 or 3). For example, C3 A9 gives 0x03, then
    // (0x03 << 6) | 0x29 = 0xE9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // This is the least code point each length may carry, indexed by length. E0 80 80 decodes to
    // 0, which is below 0x800, so it is rejected as overlong.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || IsSurrogate(code)) return false;
    i += length;
  }
  return true;
}

#ifndef _WIN32
std::string LegacyTextToUtf8(std::string text) {
  return text;
}
#endif

}  // namespace kfs::platform
