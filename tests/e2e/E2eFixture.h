// Runs the built kivoFS in a scratch working directory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/StrUtil.h"
#include "platform/Files.h"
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
  // A path in the working directory, absolute and native as the program
  // logs it; "/" stands for the separator.
  std::string Path(const std::string& relative) const {
    return work_.Path().string() + platform::kPathSep +
           ReplaceAll(relative, "/", std::string(1, platform::kPathSep));
  }
  // An expected log text: "@" + a relative path up to the next blank stands
  // for that path as the program logs it.
  std::string ExpandPaths(const std::string& text) const {
    std::string result;
    size_t done = 0;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', done)) {
      const size_t end = std::min(text.find(' ', at), text.size());
      result += text.substr(done, at - done) + Path(text.substr(at + 1, end - at - 1));
      done = end;
    }
    return result + text.substr(done);
  }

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
