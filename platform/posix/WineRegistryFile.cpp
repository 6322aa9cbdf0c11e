/*
 * Streams a Wine registry file once to index its key headers, then answers string lookups by
 * seeking back to a key's lines. LineReader yields logical lines, joining continued value lines
 * and capping their length, each with its byte offset and first line number. BuildIndex stores a
 * hash, offset and line number for every key header and sorts them by hash. FindString finds the
 * entries with the wanted hash, rereads each header to rule out collisions, and parses the value
 * lines; ReadEscaped and TextBuilder decode quoted text into UTF-8. Every lookup moves the
 * position of the one shared stream.
 */
#include "platform/posix/WineRegistryFile.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "common/Endian.h"
#include "common/StrUtil.h"
#include "common/Unicode.h"

namespace kfs::platform::wine {
namespace {

// Matched as a prefix of the first logical line, so text after it on that line is allowed.
constexpr std::string_view kHeader = "WINE REGISTRY Version 2";
// Only str(n) values of these two type numbers yield text; other numbers parse but count as
// non-string values.
constexpr int kRegSz = 1;
constexpr int kRegExpandSz = 2;

struct LogicalLine {
  std::string Text;
  uint64_t Offset = 0;  // of its first byte in the stream
  size_t Number = 0;    // 1-based number of its first physical line
  bool TooLong = false;
};

// Splits the stream into logical lines: a value line whose last character
// outside a string is "\" goes on in the next line (its leading blanks
// dropped). Memory is bounded by kMaxLineLength.
class LineReader {
 public:
  // A reader started in mid-file must be given the offset of its first byte and the number of the
  // line before it, so that it numbers lines the way the indexing pass did.
  LineReader(std::streambuf& in, uint64_t offset, size_t lineNumber)
      : in_(in), offset_(offset), lineNumber_(lineNumber) {}

  bool Next(LogicalLine& line) {
    using Traits = std::char_traits<char>;
    // This peeks without consuming, so a stream that ends after a newline gives false rather than
    // an extra empty line.
    if (Traits::eq_int_type(in_.sgetc(), Traits::eof())) return false;
    line.Text.clear();
    line.Offset = offset_;
    // Set before any continuation raises lineNumber_, so a joined line is numbered by its first
    // physical line.
    line.Number = ++lineNumber_;
    line.TooLong = false;
    bool inString = false, escape = false, skippingBlanks = false;
    size_t continuation = std::string::npos;  // where a trailing "\" stands
    for (;;) {
      const auto got = in_.sbumpc();
      if (Traits::eq_int_type(got, Traits::eof())) break;
      ++offset_;
      const char c = Traits::to_char_type(got);
      if (c == '\n') {
        if (!line.Text.empty() && line.Text.back() == '\r') line.Text.pop_back();
        const bool valueLine = line.Text.empty() || line.Text.front() != '[';
        // A key line never continues, and a line whose string is still open ends at the newline.
        // Example: a value line ending in "02,\" followed by "  03" becomes "02,03".
        if (!valueLine || inString || continuation == std::string::npos) break;
        ++lineNumber_;
        // The backslash, and any blanks or CR after it, are cut off. min covers a backslash that
        // was never stored because the line was already too long.
        line.Text.resize(std::min(continuation, line.Text.size()));
        continuation = std::string::npos;
        skippingBlanks = true;
        continue;
      }
      if (skippingBlanks && (c == ' ' || c == '\t')) continue;
      skippingBlanks = false;
      if (inString) {
        if (escape)
          escape = false;
        else if (c == '\\')
          escape = true;
        else if (c == '"')
          inString = false;
      } else if (c == '"') {
        inString = true;
      }
      // continuation remembers the last "\" outside a string that has only blanks or CR after it;
      // any other character clears it. A closing quote clears it as well.
      if (!inString && c == '\\')
        continuation = line.Text.size();
      else if (c != ' ' && c != '\t' && c != '\r')
        continuation = std::string::npos;
      // Characters beyond the cap are still consumed, so the next line starts at the right byte;
      // TooLong tells callers to skip this line.
      if (line.Text.size() < kMaxLineLength)
        line.Text += c;
      else
        line.TooLong = true;
    }
    return true;
  }

 private:
  std::streambuf& in_;
  uint64_t offset_;
  size_t lineNumber_;
};

// Collects UTF-16 units from escapes and bytes from the text as UTF-8.
class TextBuilder {
 public:
  // Pending UTF-16 units are flushed first, so escaped and literal text keep their order. Literal
  // bytes are taken as already UTF-8.
  void Byte(char c) {
    joiner_.Flush(Append());
    text_ += c;
  }
  // At most four hexadecimal or three octal digits: always one UTF-16 unit.
  void Unit(char32_t unit) { joiner_.Push(static_cast<char16_t>(unit), Append()); }
  // Flushes the units still held in joiner_ and moves the text out, so a builder yields its text
  // only once.
  std::string Take() {
    joiner_.Flush(Append());
    return std::move(text_);
  }

 private:
  // The callback through which joiner_ appends each finished code point to text_ as UTF-8.
  struct Appender {
    std::string& text;
    void operator()(char32_t c) const { AppendUtf8(text, c); }
  };
  Appender Append() { return Appender{text_}; }

  std::string text_;
  Utf16Joiner joiner_;
};

// The text from pos up to the unescaped delimiter; pos then stands after
// the delimiter. Nothing for a missing delimiter or a "\x" without digits.
std::optional<std::string> ReadEscaped(std::string_view line, size_t& pos, char delimiter) {
  // Example with delimiter '"': "a\x41b" gives 'a' and then the single unit 0x41B, because \x
  // takes up to four hex digits and 'b' is one.
  TextBuilder text;
  while (pos < line.size()) {
    const char c = line[pos++];
    if (c == delimiter) return text.Take();
    if (c != '\\') {
      text.Byte(c);
      continue;
    }
    // A backslash at the very end of the line is damage.
    if (pos >= line.size()) return std::nullopt;
    const char e = line[pos++];
    static constexpr std::string_view kNamed = "abefnrtv";
    static constexpr char kNamedValues[] = {7, 8, 27, 12, 10, 13, 9, 11};
    // The letter found at an index of kNamed is replaced by the entry at the same index of
    // kNamedValues.
    if (const size_t named = kNamed.find(e); named != std::string_view::npos) {
      text.Unit(static_cast<unsigned char>(kNamedValues[named]));
    } else if (e == 'x') {
      char32_t unit = 0;
      int digits = 0;
      for (; digits < 4 && pos < line.size() && HexDigitValue(line[pos]) >= 0; ++digits)
        unit = unit * 16 + static_cast<char32_t>(HexDigitValue(line[pos++]));
      if (digits == 0) return std::nullopt;
      text.Unit(unit);
    } else if (e >= '0' && e <= '7') {
      char32_t unit = static_cast<char32_t>(e - '0');
      for (int digits = 1; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7';
           ++digits)
        unit = unit * 8 + static_cast<char32_t>(line[pos++] - '0');
      text.Unit(unit);
    } else {
      text.Byte(e);
    }
  }
  // The line ended before the delimiter.
  return std::nullopt;
}

// The decoded name of a key line "[name] time"; nothing when damaged.
std::optional<std::string> KeyOfLine(std::string_view line) {
  // Starts after "["; whatever follows "]" is ignored.
  size_t pos = 1;
  return ReadEscaped(line, pos, ']');
}

// "41,00,42,00" (blanks allowed) as bytes; nothing when damaged.
std::optional<std::string> HexBytes(std::string_view text) {
  // Each byte needs exactly two hex digits. A trailing comma is accepted, so "01,02," gives two
  // bytes and "" gives none; "1,2" and "01 02" are damaged.
  std::string bytes;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos == text.size()) break;
    if (pos + 1 >= text.size() || HexDigitValue(text[pos]) < 0 || HexDigitValue(text[pos + 1]) < 0)
      return std::nullopt;
    bytes += static_cast<char>(HexDigitValue(text[pos]) * 16 + HexDigitValue(text[pos + 1]));
    pos += 2;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos < text.size() && text[pos++] != ',') return std::nullopt;
  }
  return bytes;
}

// UTF-16LE bytes of a hex(1) or hex(2) value, up to the first NUL unit.
std::string Utf16LeBytesToUtf8(const std::string& bytes) {
  std::u16string units;
  // An odd final byte is ignored, and the loop stops at the first zero unit, so a stored
  // terminating NUL is not part of the text.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = LoadLE16(reinterpret_cast<const uint8_t*>(bytes.data()) + i);
    if (unit == 0) break;
    units += unit;
  }
  return Utf16ToUtf8(units);
}

struct ValueLine {
  std::string Name;
  std::optional<std::string> Text;  // set for string types
};

// A value line of a key: "name"=data or @=data. Nothing when damaged.
std::optional<ValueLine> ParseValueLine(std::string_view line) {
  ValueLine value;
  size_t pos = 0;
  // "@" names the default value, kept as the empty name.
  if (line.starts_with('@')) {
    pos = 1;
  } else {
    if (!line.starts_with('"')) return std::nullopt;
    pos = 1;
    std::optional<std::string> name = ReadEscaped(line, pos, '"');
    if (!name) return std::nullopt;
    value.Name = std::move(*name);
  }
  if (pos >= line.size() || line[pos++] != '=') return std::nullopt;
  const std::string_view data = line.substr(pos);
  if (data.starts_with('"') || data.starts_with("str(")) {
    int type = kRegSz;
    size_t start = 0;
    if (data.starts_with("str(")) {
      const size_t close = data.find("):\"");
      if (close == std::string_view::npos) return std::nullopt;
      const std::optional<int32_t> number = ParseNumberText(data.substr(4, close - 4));
      if (!number) return std::nullopt;
      type = *number;
      // close + 2 is the opening quote of the data, and end then starts just after it.
      start = close + 2;
    }
    size_t end = start + 1;
    std::optional<std::string> text = ReadEscaped(data, end, '"');
    if (!text) return std::nullopt;
    // Other str(n) types are valid lines but leave Text empty, so FindString reports them as not
    // strings.
    if (type == kRegSz || type == kRegExpandSz) value.Text = std::move(text);
    return value;
  }
  if (data.starts_with("hex")) {
    const size_t colon = data.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<std::string> bytes = HexBytes(data.substr(colon + 1));
    if (!bytes) return std::nullopt;
    const std::string_view type = data.substr(0, colon);
    if (type == "hex(1)" || type == "hex(2)") value.Text = Utf16LeBytesToUtf8(*bytes);
    return value;
  }
  // dword data is valid but never a string; any other form is damaged.
  if (data.starts_with("dword:")) return value;
  return std::nullopt;
}

// Different names may share a hash; FindString compares the decoded names to tell them apart.
size_t KeyHash(const std::string& canonicalKey) {
  return std::hash<std::string>{}(canonicalKey);
}

}  // namespace

std::string CanonicalKey(const std::string& keyPath) {
  return ToLowerAscii(WithoutEmptyComponents(keyPath, '\\'));
}

RegistryFile::RegistryFile(std::unique_ptr<std::istream> in) : in_(std::move(in)) {
  // A null or already failed stream leaves isRegistryFile_ false, so every lookup returns nothing.
  if (in_ && *in_) BuildIndex();
}

void RegistryFile::BuildIndex() {
  LineReader reader(*in_->rdbuf(), 0, 0);
  LogicalLine line;
  if (!reader.Next(line) || !line.Text.starts_with(kHeader)) {
    indexProblems_.push_back({1, "not a Wine registry file"});
    return;
  }
  isRegistryFile_ = true;
  while (reader.Next(line)) {
    if (line.TooLong) indexProblems_.push_back({line.Number, "line too long, skipped"});
    if (line.TooLong || !line.Text.starts_with('[')) continue;
    const std::optional<std::string> key = KeyOfLine(line.Text);
    if (!key) {
      indexProblems_.push_back({line.Number, "damaged key name"});
      continue;
    }
    // Only where the key's header starts is stored; its value lines are read again at lookup time.
    keys_.push_back({KeyHash(CanonicalKey(*key)), line.Offset, line.Number});
  }
  // Equal hashes keep their file order, so repeated sections of one key are tried in the order
  // they appear.
  std::stable_sort(keys_.begin(), keys_.end());
  keys_.shrink_to_fit();
}

StringLookup RegistryFile::FindString(const std::string& keyPath, const std::string& valueName) {
  StringLookup result;
  if (!isRegistryFile_) return result;
  const std::string wanted = CanonicalKey(keyPath);
  // "@" and "" both mean the default value.
  const std::string name = valueName == "@" ? "" : valueName;
  const KeyStart probe{KeyHash(wanted), 0, 0};
  // The range holds every key with the wanted hash, whatever its name.
  const auto [first, last] = std::equal_range(keys_.begin(), keys_.end(), probe);
  for (auto it = first; it != last; ++it) {
    // A previous read may have reached end of file; without clear() the seek would fail.
    in_->clear();
    if (!in_->seekg(static_cast<std::streamoff>(it->Offset))) continue;
    // Line - 1 makes the reader give the header its own line number.
    LineReader reader(*in_->rdbuf(), it->Offset, it->Line - 1);
    LogicalLine line;
    if (!reader.Next(line)) continue;
    const std::optional<std::string> key = KeyOfLine(line.Text);
    if (!key || CanonicalKey(*key) != wanted) continue;  // another key of the same hash
    while (reader.Next(line) && !line.Text.starts_with('[')) {
      if (line.TooLong || line.Text.empty() || line.Text.front() == '#' || line.Text.front() == ';')
        continue;
      const std::optional<ValueLine> value = ParseValueLine(line.Text);
      if (!value) {
        result.Problems.push_back({line.Number, "damaged value line"});
        continue;
      }
      if (!EqualsNoCase(value->Name, name)) continue;
      if (!value->Text) {
        result.Problems.push_back({line.Number, "\"" + valueName + "\" is not a string value"});
        continue;
      }
      // The scan goes on to the next header, so a later line of the same name replaces an earlier
      // one, and problems on every line of the key are collected.
      result.Value = value->Text;
    }
    // Only the first section whose name matches is read, even when it lacks the value.
    return result;
  }
  return result;
}

}  // namespace kfs::platform::wine
