#include "log/kivoFSlog.h"

#include <array>
#include <optional>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "common/kivoFStypes.h"
#include "platform/Files.h"
#include "platform/System.h"

namespace kfs {
namespace {

constexpr int kCounterCount = 11;

struct LogState {
  std::optional<platform::File> file;
  std::string fileName;
  bool echo = true;
  std::array<int32_t, kCounterCount> counters{};
  double startSeconds = 0;
};

LogState& State() {
  static LogState state;
  return state;
}

// Opens "kivofs<n>.log" anew, or nothing when another run holds that name.
std::optional<platform::File> TryLogFile(const std::string& name) {
  return platform::CreateFreshFile(name, platform::Share::kExclusive);
}

}  // namespace

void OpenLog() {
  LogState& state = State();
  CloseLogWithoutStatistics();
  for (int n = 0;; ++n) {
    const std::string name = Format("%s%d%s", "kivofs", n, ".log");
    if (auto file = TryLogFile(name)) {
      state.file = std::move(file);
      state.fileName = name;
      break;
    }
    if (n == 9999) throw KfsError("No free log file name");
  }
  state.startSeconds = platform::MonotonicSeconds();
}

void WriteLogText(const std::string& text) {
  LogState& state = State();
  if (state.echo) platform::WriteStdout(text);
  if (!state.file) return;
  try {
    state.file->Write(text.data(), text.size());
  } catch (const KfsError&) {
    // A failed write to the log is not reported and does not stop the run.
  }
}

void WriteLogLine(const std::string& text) { WriteLogText(text + "\r\n"); }

void CloseLog() {
  LogState& state = State();
  if (!state.file) return;
  const double elapsed = platform::MonotonicSeconds() - state.startSeconds;
  WriteLogLine("");
  WriteLogLine("Statisics ");
  WriteLogLine("WARNINGS: " + std::to_string(state.counters[llWarning]));
  WriteLogLine("FATAL ERRORS: " + std::to_string(state.counters[llFatal]));
  WriteLogLine(Format("EXECUTION TIME: %.2f sec", elapsed));
  WriteLogLine("[" + platform::LocalDateTimeText() + "]");
  WriteLogLine("");
  CloseLogWithoutStatistics();
}

void CloseLogWithoutStatistics() {
  LogState& state = State();
  state.file.reset();
  state.fileName.clear();
}

void LogSink(const void* /*sender*/, uint8_t level, const std::string& text) {
  LogState& state = State();
  if (level == llEchoOff) state.echo = false;
  switch (level) {
    case llHeading: WriteLogLine(text); break;
    case llStep: WriteLogLine("  " + text); break;
    case llDetail: WriteLogLine("     (" + text + ")"); break;
    case llWarning: WriteLogLine("     WARNING " + text); break;
    case llFatal: WriteLogLine("     FATAL " + text); break;
    default: break;
  }
  if (level == llEchoOn) state.echo = true;
  if (state.echo && level < kCounterCount) ++state.counters[level];
}

void SetConsoleEcho(bool on) { State().echo = on; }

int32_t LogCounter(uint8_t level) { return level < kCounterCount ? State().counters[level] : 0; }

const std::string& LogFileName() { return State().fileName; }

}  // namespace kfs
