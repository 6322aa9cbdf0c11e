/*
 * Holds the interpreter's variable store, game lookup and log forwarding. LoadConfiguration fills
 * in fixed version constants and one game, which it makes both the default and the current game.
 */
#include "script/KFSscnparser.h"

#include "common/StrUtil.h"
#include "common/kivoFStypes.h"

namespace kfs {

// A first cut: the version constants of the embedded configuration. The
// configuration reader replaces this.
void scnparser::AddConfigFile(const std::string& fileName) { ConfigFiles.push_back(fileName); }

void scnparser::LoadConfiguration() {
  // The echo-off and echo-on log levels bracket the setup messages.
  Log(llEchoOff, "");
  Log(llHeading, "Initalizing parser");
  SetVariable("$kivofs_ver_major$", "5", true);
  SetVariable("$kivofs_ver_minor$", "2", true);
  SetVariable("$kivofs_ver_build$", "37", true);
  SetVariable("$kivofs_ver_date$", "10/04/08", true);
  SetVariable("$kivofs_ver_status$", "ALPHA", true);
  // Not constant, unlike the version values, so a later set can change it.
  SetVariable("$_SHOWPROGRESS$", "0", false);
  Games.push_back({"KIVO 09", "kivo09", "", {}, "kivo.fat"});
  DefaultGame = CurrentGame = "kivo09";
  Log(llEchoOn, "");
}

void scnparser::RunScriptFile(const std::string& fileName) {
  Log(llWarning, "File not found: " + fileName);
}

void scnparser::RunScriptLines(std::vector<std::string>& /*lines*/) {}

// The first definition of a name fixes whether it is constant; a later call with constant=true
// does not make an existing variable constant.
void scnparser::SetVariable(const std::string& name, const std::string& value, bool constant) {
  for (TVariable& variable : Variables) {
    if (variable.Name != name) continue;
    // Setting a constant again is ignored without any message.
    if (!variable.Constant) variable.Value = value;
    return;
  }
  Variables.push_back({name, value, constant});
}

// Names are replaced in definition order, so a value can be expanded again by a later variable: if
// A is "$a$" with value "x$b$" and B is "$b$" with value "y", then "$a$" becomes "xy"; with the
// order reversed it stays "x$b$".
std::string scnparser::ExpandVariables(const std::string& text) const {
  std::string result = text;
  for (const TVariable& variable : Variables)
    if (!variable.Name.empty()) result = ReplaceAll(result, variable.Name, variable.Value);
  return result;
}

TGame scnparser::GetCurrentGame() const {
  for (const TGame& game : Games)
    if (game.Codename == CurrentGame) return game;
  // An empty record when no game has the current codename.
  return TGame();
}

void scnparser::Log(uint8_t level, const std::string& text) {
  if (Eventer) Eventer->Log(this, level, text);
}

}  // namespace kfs
