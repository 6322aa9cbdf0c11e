// The configuration: the built-in document, then config.xml files and the
// files named with the "config" switch, each merged into games, variables and
// progress settings.
#include <pugixml.hpp>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/TextEncoding.h"
#include "resources/EmbeddedConfig.h"
#include "script/KFSscnparser.h"
#include "script/ScriptText.h"

namespace kfs {
namespace {

constexpr const char* kConfigFileName = "config.xml";

// The text of the first child element of that name, or fallback without one.
std::string ChildText(const pugi::xml_node& parent, const char* name, const char* fallback = "") {
  const pugi::xml_node child = parent.child(name);
  return child ? child.text().get() : fallback;
}

int32_t ChildNumber(const pugi::xml_node& parent, const char* name, const char* fallback) {
  const std::string text = ChildText(parent, name, fallback);
  const std::optional<int32_t> number = ParseNumberText(text);
  if (!number) throw DataError(std::string(name) + " is not a number: " + text);
  return *number;
}

// The directory of the running program, without a trailing separator.
std::string ProgramDirectory() {
  std::string dir = ExtractFilePath(NormalizePath(platform::ExecutablePath(), false));
  if (dir.size() > 1 && dir.back() == platform::kPathSep) dir.pop_back();
  return dir;
}

}  // namespace

scnparser::scnparser() : InternalConfig(EmbeddedConfig()) {}

void scnparser::AddConfigFile(const std::string& fileName) {
  ConfigFiles.push_back(fileName);
}

void scnparser::LoadConfiguration() {
  Log(llEchoOff, "");
  Log(llHeading, "Initalizing parser");
  if (InternalConfig.empty())
    Log(llFatal, "Internal config missing");
  else
    LoadConfigDocument(InternalConfig);
  const std::string exeDir = ExeDir.empty() ? ProgramDirectory() : ExeDir;
  // Without a known program directory there is nothing beside the program.
  const std::string besideProgram = exeDir.empty() ? std::string() : exeDir + platform::kPathSep;
  if (!besideProgram.empty() && platform::FileExists(besideProgram + kConfigFileName))
    LoadConfigFile(besideProgram + kConfigFileName, besideProgram + kConfigFileName);
  if (platform::FileExists(kConfigFileName)) LoadConfigFile(kConfigFileName, kConfigFileName);
  for (const std::string& name : ConfigFiles)
    if (!besideProgram.empty() && platform::FileExists(besideProgram + name))
      LoadConfigFile(besideProgram + name, besideProgram + name);
  for (const std::string& name : ConfigFiles)
    if (platform::FileExists(name)) LoadConfigFile(name, name);
  Log(llEchoOn, "");
}

void scnparser::LoadConfigFile(const std::string& path, const std::string& shownName) {
  Log(llDetail, "Loading " + shownName);
  std::string document = ReadTextFile(path);
  // A document that names its encoding is read in it; one that does not and
  // is no UTF-8 was written in the ANSI code page by earlier versions.
  const std::string_view head = std::string_view(document).substr(0, document.find('>'));
  if (head.find("encoding") == std::string_view::npos)
    document = platform::LegacyTextToUtf8(std::move(document));
  LoadConfigDocument(document);
}

// pugixml decodes only the predefined and numeric entities and never reads
// external ones, so entity tricks stay plain text; it parses without
// recursion, so deep nesting cannot exhaust the stack.
void scnparser::LoadConfigDocument(std::string_view document) {
  try {
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed =
        xml.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_auto);
    const pugi::xml_node root = xml.document_element();
    if (!parsed || !root) throw DataError(parsed.description());
    ReadVariables(root);
    ReadGames(root);
    ReadProgressSettings(root);
    const std::string defaultGame = ChildText(root, "defaultgame");
    if (!defaultGame.empty()) DefaultGame = CurrentGame = defaultGame;
  } catch (const KfsError&) {
    // What was applied before the fault stays.
    if (Eventer) Eventer->Log(nullptr, llWarning, "config.xml is not well formed");
  }
}

TGame scnparser::GetCurrentGame() const {
  for (const TGame& game : Games)
    if (game.Codename == CurrentGame) return game;
  return TGame();
}

void scnparser::ReadVariables(const pugi::xml_node& element) {
  for (const pugi::xml_node& variable : element.child("variables").children("variable")) {
    const std::string name = ChildText(variable, "name");
    if (name.empty()) continue;
    const pugi::xml_node value = variable.child("value");
    if (!value) throw DataError("variable " + name + " has no value");
    SetVariable(name, ConfigValue(value),
                std::string(variable.attribute("type").value()) == "constant");
  }
}

std::string scnparser::ConfigValue(const pugi::xml_node& value) {
  const std::string type = value.attribute("type").value();
  if (type == "registry")
    return EvaluateValue("registry{" + ChildText(value, "rootkey") + ":" +
                         ChildText(value, "path") + ":" + ChildText(value, "name") + "}");
  if (type == "string" || type.empty())
    return EvaluateValue("string{" + std::string(value.text().get()) + "}");
  if (type == "integer") return EvaluateValue("integer{" + std::string(value.text().get()) + "}");
  return "";
}

void scnparser::ReadGames(const pugi::xml_node& root) {
  for (const pugi::xml_node& element : root.child("games").children("game")) {
    const std::string code = ChildText(element, "codename");
    size_t index = 0;
    while (index < Games.size() && Games[index].Codename != code) ++index;
    if (index == Games.size()) Games.emplace_back();
    Games[index].Title = ChildText(element, "title");
    Games[index].Codename = code;
    Games[index].RootDir = ChildText(element, "rootdir");
    ReadVariables(element);
    const pugi::xml_node fileSystem = element.child("filesystem");
    if (!fileSystem) continue;
    Games[index].FatFilename = ChildText(fileSystem, "fatFilename", "kivo.fat");
    ReadFatExceptions(fileSystem, Games[index].FatExceptions);
  }
}

// A rule with a mask already known (letter case ignored) is changed in place;
// others are appended.
void scnparser::ReadFatExceptions(const pugi::xml_node& fileSystem, TFatExceptionTable& table) {
  for (const pugi::xml_node& element : fileSystem.child("fatexceptions").children("fatexception")) {
    const std::string match = ChildText(element, "match");
    size_t index = 0;
    while (index < table.size() && !EqualsNoCase(table[index].Match, match)) ++index;
    if (index == table.size()) table.emplace_back();
    TFatException& rule = table[index];
    rule.Match = match;
    rule.Size = ChildNumber(element, "size", "0");
    rule.ActualSize = ToLowerAscii(ChildText(element, "actualsize")) == "true";
    const std::string compression = ToLowerAscii(ChildText(element, "compression", "nochange"));
    if (compression == "on") rule.Compression = fcOn;
    if (compression == "off") rule.Compression = fcOff;
    if (compression == "nochange") rule.Compression = fcNoChange;
  }
}

void scnparser::ReadProgressSettings(const pugi::xml_node& root) {
  const pugi::xml_node settings = root.child("progressbar");
  if (!settings) return;
  SetVariable("$_SHOWPROGRESS$", ChildText(settings, "visible", "0"), false);
  if (Eventer) Eventer->Title = ChildText(settings, "title");
  const pugi::xml_node sections = settings.child("sections");
  if (!sections) return;
  TPBarSectionArr table;
  for (const pugi::xml_node& section : sections.children("section")) {
    if (!section.child("part")) throw DataError("a progress section has no part");
    table.push_back({ChildText(section, "codename"), ChildText(section, "text"),
                     ChildNumber(section, "part", "")});
  }
  if (Eventer) Eventer->Sections = table;
}

}  // namespace kfs
