// Taking script text apart: lines, items, arguments and braced values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kfs {

// The items of text. Each item starts after the characters of blanks (and CR,
// LF) and runs to the next separator, CR, LF or the end; an apostrophe or a
// double quote opens a quote that only the same character (or the end)
// closes, and quote characters stay in the item. Empty items are dropped.
std::vector<std::string> SplitItems(std::string_view text, std::string_view separators,
                                    std::string_view blanks);

// The first five items of text cut at separator, each trimmed; missing ones
// are empty. Always five entries.
std::vector<std::string> SplitArgs(std::string_view text, char separator);

// The text between the braces of a typed value ("string{abc}" gives "abc"),
// trimmed; empty unless the text cuts into exactly two items at "{" and "}".
std::string BracedContent(std::string_view text);

// The lines of a script text: breaks are CR LF, LF or CR; a break after the
// last line adds no empty line; a UTF-8 byte-order mark at the start is skipped.
std::vector<std::string> SplitScriptText(std::string_view text);
// The whole content of a file; raises KfsError when it cannot be read.
std::string ReadTextFile(const std::string& path);

// One script line taken apart: the trimmed line, its command word (empty when
// it holds no blank) and the rest (all of the line when it holds no blank).
// Ignored says the line does nothing (shorter than 3 characters, or a comment).
struct LineHead {
  bool Ignored = true;
  std::string Whole;
  std::string Word;
  std::string Rest;
};
LineHead SplitLineHead(std::string_view line);

// A text fit for a message: NUL bytes shown as "\0".
std::string ShowNulBytes(std::string_view text);
bool HasNulByte(std::string_view text);

}  // namespace kfs
