// The variable store, value expressions and the registry commands.
#include "common/Error.h"
#include "common/StrUtil.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "script/KFSscnparser.h"
#include "script/ScriptText.h"

namespace kfs {
namespace {

// Each expansion can double a text ("set $a$, $a$$a$"); beyond this the
// line is refused instead of eating all memory.
constexpr size_t kMaxExpandedText = 16 * 1024 * 1024;

// Counts matches that do not overlap: the search resumes after each match, so "aaaa" holds "aa"
// twice, not three times. An empty part would never advance; ExpandVariables skips empty names
// before calling this.
size_t CountOccurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t pos = text.find(part); pos != std::string::npos;
       pos = text.find(part, pos + part.size()))
    ++count;
  return count;
}

// Only the bytes 'a' to 'z' change; every other byte, including non-ASCII, is kept.
std::string ToUpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// Root, key path and value name of "registry{root:key path:value name}".
struct RegistryTarget {
  std::string Root;
  std::string KeyPath;
  std::string ValueName;

  std::string Shown() const { return Root + "\\" + KeyPath + "\\" + ValueName; }
};

RegistryTarget ParseRegistryTarget(const std::string& typedValue) {
  // SplitArgs always gives five entries, so parts[0] to parts[2] exist even without braces or
  // colons; they are then empty. The root is upper-cased so that "hkey_current_user" names the
  // same root as "HKEY_CURRENT_USER".
  const std::vector<std::string> parts = SplitArgs(BracedContent(typedValue), ':');
  return {ToUpperAscii(parts[0]), parts[1], parts[2]};
}

}  // namespace

// An existing name keeps its constant flag: a constant keeps its first value and a later set of it
// is dropped without a message. Only a name not yet stored is appended, with the given flag.
void scnparser::SetVariable(const std::string& name, const std::string& value, bool constant) {
  for (TVariable& variable : Variables) {
    if (variable.Name != name) continue;
    if (!variable.Constant) variable.Value = value;
    return;
  }
  Variables.push_back({name, value, constant});
}

// Variables are replaced in store order, so a value that holds a later variable's name is expanded
// again by that later variable. The limit is checked per occurrence as room / count, which avoids
// multiplying and overflowing. Example: result of 10 bytes, name "$a$" (3 bytes) found twice,
// value of 8 bytes: each match grows the text by 5, far below (16 MiB - 10) / 2, so both are
// replaced. A value no longer than its name never triggers the check.
std::string scnparser::ExpandVariables(const std::string& text) const {
  std::string result = text;
  for (const TVariable& variable : Variables) {
    if (variable.Name.empty()) continue;
    const size_t count = CountOccurrences(result, variable.Name);
    if (count == 0) continue;
    const size_t room = result.size() < kMaxExpandedText ? kMaxExpandedText - result.size() : 0;
    if (variable.Value.size() > variable.Name.size() &&
        variable.Value.size() - variable.Name.size() > room / count)
      throw KfsError("Text too long after replacing " + variable.Name);
    result = ReplaceAll(result, variable.Name, variable.Value);
  }
  return result;
}

// Each prefix test runs on the same trimmed text. Text with no known prefix comes back trimmed and
// otherwise as given. The match ignores case, so "Integer{5}" gives "5". An integer that does not
// parse gives "0" with a warning.
std::string scnparser::EvaluateValue(const std::string& expression) {
  const std::string typed = Trim(expression);
  std::string result = typed;
  if (StartsWithNoCase(typed, "registry")) result = ReadRegistryValue(typed);
  if (StartsWithNoCase(typed, "string")) result = BracedContent(typed);
  if (StartsWithNoCase(typed, "integer")) {
    const std::string content = BracedContent(typed);
    const std::optional<int32_t> number = ParseNumberText(content);
    if (!number) Log(llWarning, Format("%s is not a valid integer", content.c_str()));
    result = number ? std::to_string(*number) : "0";
  }
  if (StartsWithNoCase(typed, "exists")) {
    const std::string path = BracedContent(typed);
    if (HasNulByte(path))
      Log(llWarning, "Invalid file name (holds a NUL byte): " + ShowNulBytes(path));
    // Made native as every other path of a script ("\\" means "/" off Windows).
    const std::string native = NormalizePath(path, false);
    const bool exists = platform::FileExists(native) || platform::DirectoryExists(native);
    result = exists ? "true" : "false";
  }
  return result;
}

// An unknown root name skips the read, so the reading keeps its default. A missing value and an
// empty value both come back as "" with the same "is empty" warning.
std::string scnparser::ReadRegistryValue(const std::string& expression) {
  const RegistryTarget target = ParseRegistryTarget(expression);
  platform::RegistryReading reading;
  if (const auto root = platform::RegistryRootByName(target.Root))
    reading = platform::ReadRegistryValue(*root, target.KeyPath, target.ValueName);
  for (const std::string& warning : reading.Warnings) Log(llWarning, warning);
  const std::string value = reading.Value.value_or("");
  if (value.empty())
    Log(llWarning, target.Shown() + " is empty");
  else
    Log(llDetail, target.Shown() + ": '" + value + "' (" + reading.Source + ")");
  return value;
}

// "set name, value": the arguments are taken before the line is expanded.
void scnparser::SetCommand(const std::string& rest) {
  const std::vector<std::string> args = SplitArgs(rest, ',');
  SetVariable(args[0], EvaluateValue(ExpandVariables(args[1])), false);
}

// "write registry{root:key path:value name}, value".
void scnparser::WriteCommand(const std::string& rest) {
  // Unlike EvaluateValue, the "registry" prefix test here is case-sensitive, and the value is
  // evaluated without expanding variables. A target that does not parse or names an unknown root
  // is skipped without a message. A failed write only warns.
  const std::vector<std::string> args = SplitArgs(rest, ',');
  if (!args[0].starts_with("registry")) return;
  const RegistryTarget target = ParseRegistryTarget(args[0]);
  const auto root = platform::RegistryRootByName(target.Root);
  if (!root) return;
  const std::string value = EvaluateValue(args[1]);
  try {
    platform::WriteRegistryString(*root, target.KeyPath, target.ValueName, value);
  } catch (const KfsError& error) {
    Log(llWarning, "Writing " + target.Shown() + " failed: " + error.what());
  }
}

}  // namespace kfs
