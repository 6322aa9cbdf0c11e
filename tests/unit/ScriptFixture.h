// An interpreter whose messages are collected, for the script tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kivoFStypes.h"
#include "progress/Eventer.h"
#include "script/KFSscnparser.h"
#include "tests/support/TestSupport.h"

namespace kfs::test {

struct LoggedMessage {
  uint8_t Level;
  std::string Text;
  bool operator==(const LoggedMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LoggedMessage& message) {
  return out << int(message.Level) << ":" << message.Text;
}

class ScriptTest : public ::testing::Test {
 protected:
  ScriptTest() {
    eventer_.OnLog = [this](const void*, uint8_t level, const std::string& text) {
      if (level != llSection) logged_.push_back({level, text});
    };
    parser_.Eventer = &eventer_;
  }

  // Runs the lines (joined with LF) as a script file in the scratch directory.
  void RunScript(const std::string& text, const std::string& name = "script.txt") {
    WriteText(dir_.File(name), text);
    parser_.RunScriptFile(dir_.File(name));
  }
  void RunLines(std::vector<std::string> lines) { parser_.RunScriptLines(lines); }

  std::string Variable(const std::string& name) const {
    for (const TVariable& variable : parser_.Variables)
      if (variable.Name == name) return variable.Value;
    return "<undefined>";
  }
  // The texts logged at level, in order.
  std::vector<std::string> Texts(uint8_t level) const {
    std::vector<std::string> texts;
    for (const LoggedMessage& message : logged_)
      if (message.Level == level) texts.push_back(message.Text);
    return texts;
  }

  TempDir dir_;
  ScopedEnvironment registry_{"KIVOFS_REGISTRY", dir_.File("registry")};
  TEventer eventer_;
  scnparser parser_;
  std::vector<LoggedMessage> logged_;
};

}  // namespace kfs::test
