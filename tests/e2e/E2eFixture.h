// Runs the built kivoFS in a scratch working directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace kfs::test {

class ProgramTest : public ::testing::Test {
 protected:
  ProcessResult Run(const std::vector<std::string>& args, const std::string& program = "kivoFS") {
    return RunProcess(BuiltProgram(program), args, work_.Path().string());
  }
  std::string Log(int number = 0) const {
    return ReadText(work_.File("kivofs" + std::to_string(number) + ".log"));
  }
  std::string File(const std::string& name) const { return work_.File(name); }

  TempDir work_;
};

// Log lines as the console shows them: LF line ends off Windows.
inline std::string ConsoleText(const std::string& logText) {
#ifdef _WIN32
  return logText;
#else
  std::string text;
  for (size_t i = 0; i < logText.size(); ++i)
    if (!(logText[i] == '\r' && i + 1 < logText.size() && logText[i + 1] == '\n'))
      text += logText[i];
  return text;
#endif
}

// Whether the log ends with a statistics block.
inline bool HasStatistics(const std::string& log) {
  return log.find("\r\nStatisics \r\nWARNINGS: ") != std::string::npos;
}

}  // namespace kfs::test
