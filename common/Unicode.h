// Code points, UTF-8 and UTF-16: the primitives that every conversion of the
// program (the system's wide texts, UTF-16 script files, Wine's escaped
// registry strings) builds on, so that all of them treat a broken text alike.
#pragma once

#include <string>
#include <string_view>

namespace kfs {

constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Appends the UTF-8 form of one code point (U+FFFD for a surrogate or a value
// beyond U+10FFFF).
void AppendUtf8(std::string& out, char32_t codePoint);

// Joins UTF-16 code units into code points one unit at a time, for units that
// arrive one by one (from bytes of either order, or from escapes between plain
// characters). A surrogate without its partner comes out as itself, a value
// AppendUtf8 writes as U+FFFD, so that a caller can tell where text was lost.
class Utf16Joiner {
 public:
  // Calls emit for each code point that unit completes, in order: none for a
  // high surrogate (it waits for its partner), else one, or two when a waiting
  // high surrogate turns out to have none.
  template <typename Emit>
  void Push(char16_t unit, Emit&& emit) {
    if (high_ != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
      emit(0x10000 + ((char32_t(high_) - 0xD800) << 10) + (unit - 0xDC00));
      high_ = 0;
      return;
    }
    Flush(emit);
    if (unit >= 0xD800 && unit <= 0xDBFF)
      high_ = unit;
    else
      emit(char32_t(unit));
  }
  // Emits a high surrogate still waiting; call where the units end.
  template <typename Emit>
  void Flush(Emit&& emit) {
    if (high_ != 0) emit(char32_t(high_));
    high_ = 0;
  }

 private:
  char16_t high_ = 0;
};

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace kfs
