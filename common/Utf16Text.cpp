#include "common/Utf16Text.h"

#include "common/Endian.h"
#include "common/Unicode.h"

namespace kfs {
namespace {

// Walks the code units and keeps the line count the way script lines are
// broken, so that a replaced character can be named by its line.
class Decoder {
 public:
  Decoder(std::string_view units, bool bigEndian) : units_(units), bigEndian_(bigEndian) {}

  Utf16Conversion Run() {
    result_.Text.reserve(units_.size() / 2);
    Utf16Joiner joiner;
    const auto put = [this](char32_t c) { Put(c); };
    for (size_t i = 0; i + 1 < units_.size(); i += 2) joiner.Push(Unit(i), put);
    joiner.Flush(put);
    if (units_.size() % 2 != 0) {
      NoteLoss();
      Put(kReplacementCharacter);
    }
    return std::move(result_);
  }

 private:
  char16_t Unit(size_t offset) const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(units_.data()) + offset;
    return bigEndian_ ? LoadBE16(bytes) : LoadLE16(bytes);
  }

  // A character UTF-8 cannot carry (a surrogate the joiner could not pair,
  // an odd last byte) is named by its line.
  void NoteLoss() {
    std::vector<int32_t>& lines = result_.LinesWithReplacements;
    if (lines.empty() || lines.back() != line_) lines.push_back(line_);
  }

  void Put(char32_t c) {
    if (IsSurrogate(c)) NoteLoss();
    // CR LF is one break; a lone CR or LF is one too.
    if (c == '\n' && !afterCr_) ++line_;
    if (c == '\r') ++line_;
    afterCr_ = c == '\r';
    AppendUtf8(result_.Text, c);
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
