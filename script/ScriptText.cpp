/*
 * Splits script text into lines, quote-aware items and arguments, and reads whole files as bytes.
 * ItemEnd drives SplitItems, which in turn serves SplitArgs and BracedContent; SplitLineHead cuts
 * one line into its leading word and the rest.
 */
#include "script/ScriptText.h"

#include "common/StrUtil.h"
#include "platform/Files.h"
#include "platform/TextEncoding.h"

namespace kfs {
namespace {

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

bool IsOneOf(char c, std::string_view set) {
  return set.find(c) != std::string_view::npos;
}

// Index of the character that ends the item starting at begin.
size_t ItemEnd(std::string_view text, size_t begin, std::string_view separators) {
  char quote = 0;
  size_t i = begin;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes neither separators nor line breaks end the item, so an unclosed quote runs to
    // the end of the text.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (IsOneOf(c, separators) || IsLineBreak(c)) {
      break;
    }
  }
  return i;
}

}  // namespace

std::vector<std::string> SplitItems(std::string_view text, std::string_view separators,
                                    std::string_view blanks) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (IsOneOf(text[i], blanks) || IsLineBreak(text[i]))) ++i;
    if (i >= text.size()) break;
    const size_t end = ItemEnd(text, i, separators);
    if (end > i) items.emplace_back(text.substr(i, end - i));
    // Steps over the separator; adjacent separators give a zero-length item that is dropped, so
    // "a,,b" yields "a" and "b".
    i = end + 1;
  }
  return items;
}

std::vector<std::string> SplitArgs(std::string_view text, char separator) {
  std::vector<std::string> items = SplitItems(text, std::string_view(&separator, 1), "");
  // Always five arguments: missing ones are empty and any past the fifth are dropped.
  items.resize(5);
  for (std::string& item : items) item = Trim(item);
  return items;
}

std::string BracedContent(std::string_view text) {
  const std::vector<std::string> items = SplitItems(Trim(text), "{}", "\t\n\r ");
  // Only "word{content}" yields content: "string{ x }" gives "x", while "{x}" or "string{}" split
  // into one item and give an empty string.
  return items.size() == 2 ? Trim(items[1]) : std::string();
}

std::vector<std::string> SplitScriptText(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsLineBreak(text[end])) ++end;
    lines.emplace_back(text.substr(start, end - start));
    // A CR LF pair ends a single line, and a final break adds no empty line.
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

std::string ReadTextFile(const std::string& path) {
  platform::File file =
      platform::File::Open(path, platform::Access::Read, platform::Share::kReadWrite);
  std::string text(static_cast<size_t>(file.Size()), '\0');
  // The read can return fewer bytes than the size, so the buffer shrinks to what arrived.
  text.resize(file.Read(text.data(), text.size()));
  return text;
}

LineHead SplitLineHead(std::string_view line) {
  LineHead head;
  head.Whole = Trim(line);
  if (head.Whole.size() < 3 || head.Whole[0] == ';') return head;
  head.Ignored = false;
  const size_t blank = head.Whole.find(' ');
  // Only a space splits, so a line like "disablebh" keeps an empty Word and the whole text as
  // Rest.
  if (blank == std::string::npos) {
    head.Rest = head.Whole;
  } else {
    head.Word = head.Whole.substr(0, blank);
    head.Rest = Trim(std::string_view(head.Whole).substr(blank));
  }
  return head;
}

std::string ShowNulBytes(std::string_view text) {
  return ReplaceAll(text, std::string_view("\0", 1), "\\0");
}

bool HasNulByte(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

}  // namespace kfs
