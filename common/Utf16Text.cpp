#include "common/Utf16Text.h"

namespace kfs {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Walks the code units and keeps the line count the way script lines are
// broken, so that a replaced character can be named by its line.
class Decoder {
 public:
  Decoder(std::string_view units, bool bigEndian) : units_(units), bigEndian_(bigEndian) {}

  Utf16Conversion Run() {
    result_.Text.reserve(units_.size() / 2);
    const size_t count = units_.size() / 2;
    for (size_t i = 0; i < count; ++i) {
      const char16_t unit = Unit(i);
      if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(Unit(i + 1))) {
        const char32_t high = unit - 0xD800, low = Unit(i + 1) - 0xDC00;
        Put(0x10000 + (high << 10) + low);
        ++i;
      } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
        Replace();
      } else {
        Put(unit);
      }
    }
    if (units_.size() % 2 != 0) Replace();
    return std::move(result_);
  }

 private:
  char16_t Unit(size_t index) const {
    const auto first = static_cast<uint8_t>(units_[2 * index]);
    const auto second = static_cast<uint8_t>(units_[2 * index + 1]);
    return static_cast<char16_t>(bigEndian_ ? (first << 8) | second : (second << 8) | first);
  }

  void Put(char32_t c) {
    // CR LF is one break; a lone CR or LF is one too.
    if (c == '\n' && !afterCr_) ++line_;
    if (c == '\r') ++line_;
    afterCr_ = c == '\r';
    AppendUtf8(result_.Text, c);
  }

  void Replace() {
    std::vector<int32_t>& lines = result_.LinesWithReplacements;
    if (lines.empty() || lines.back() != line_) lines.push_back(line_);
    Put(kReplacement);
  }

  std::string_view units_;
  bool bigEndian_;
  int32_t line_ = 1;
  bool afterCr_ = false;
  Utf16Conversion result_;
};

}  // namespace

std::optional<Utf16Conversion> ConvertUtf16Text(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return Decoder(bytes.substr(2), false).Run();
  if (bytes.starts_with("\xFE\xFF")) return Decoder(bytes.substr(2), true).Run();
  return std::nullopt;
}

}  // namespace kfs
