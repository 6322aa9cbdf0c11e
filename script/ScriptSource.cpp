#include "script/ScriptSource.h"

#include "common/StrUtil.h"
#include "common/Utf16Text.h"
#include "platform/FileKind.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/TextEncoding.h"
#include "script/ScriptText.h"

namespace kfs {
namespace {

// Enough of a line to recognise it; a binary file can have lines of megabytes.
constexpr size_t kMaxShownLine = 160;

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string ShortLine(const std::string& line) {
  std::string shown = Trim(line);
  if (shown.size() <= kMaxShownLine) return ShowNulBytes(shown);
  size_t cut = kMaxShownLine;
  while (cut > 0 && IsUtf8Continuation(shown[cut])) --cut;  // not inside a character
  shown.resize(cut);
  return ShowNulBytes(shown) + "...";
}

}  // namespace

const char* const kUnrepresentableCharacter =
    "A character of the UTF-16 script cannot be represented and was replaced by U+FFFD";

ScriptFileText ReadScriptFile(const std::string& path) {
  std::string text = ReadTextFile(path);
  ScriptFileText result;
  if (std::optional<Utf16Conversion> converted = ConvertUtf16Text(text)) {
    text = std::move(converted->Text);
    result.LinesWithReplacements = std::move(converted->LinesWithReplacements);
  } else {
    // Scripts of earlier versions were written in the ANSI code page on Windows.
    text = platform::LegacyTextToUtf8(std::move(text));
  }
  result.Lines = SplitScriptText(text);
  return result;
}

std::string OriginPlace(const LineOrigin& origin) {
  const std::string file = origin.File ? *origin.File : std::string("<script>");
  return file + ":" + std::to_string(origin.Number);
}

std::string OriginText(const LineOrigin& origin, const std::string& line) {
  return OriginPlace(origin) + ": " + ShortLine(line);
}

IncludeTarget ResolveInclude(const std::string& argument) {
  if (HasNulByte(argument))
    return {"",
            "Including failed: invalid file name (holds a NUL byte): " + ShowNulBytes(argument)};
  IncludeTarget target{NormalizePath(argument, false), ""};
  if (!platform::PathExists(target.Path))
    target.Problem = "Including failed: " + target.Path + " not found";
  // Reading a pipe or a device could wait for ever or never end.
  else if (!platform::IsRegularFile(target.Path))
    target.Problem = "Including failed: " + target.Path + " is not a regular file";
  return target;
}

}  // namespace kfs
