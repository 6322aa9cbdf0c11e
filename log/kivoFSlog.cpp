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
  bool quiet = false;
  std::function<void()> beforeConsole, afterConsole;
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

// The console gets the log's lines with the line end of the platform: LF off
// Windows. The log file keeps CR LF.
std::string ConsoleText(const std::string& text) {
#ifdef _WIN32
  return text;
#else
  return ReplaceAll(text, "\r\n", "\n");
#endif
}

void WriteConsole(void (*write)(const std::string&), const std::string& text) {
  LogState& state = State();
  if (state.beforeConsole) state.beforeConsole();
  write(text);
  if (state.afterConsole) state.afterConsole();
}

// Appends text to the log file, and writes it to the console while echo is on
// and the line is for the console.
void Emit(const std::string& text, bool forConsole) {
  LogState& state = State();
  if (state.echo && forConsole) WriteConsole(platform::WriteStdout, ConsoleText(text));
  if (!state.file) return;
  try {
    state.file->Write(text.data(), text.size());
  } catch (const KfsError&) {
    // A failed write to the log is not reported and does not stop the run.
  }
}

void EmitLine(const std::string& text, bool forConsole) {
  Emit(text + "\r\n", forConsole);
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
  Emit(text, true);
}

void WriteLogLine(const std::string& text) {
  WriteLogText(text + "\r\n");
}

void CloseLog() {
  LogState& state = State();
  if (!state.file) return;
  const double elapsed = platform::MonotonicSeconds() - state.startSeconds;
  const bool all = !state.quiet;
  EmitLine("", all);
  EmitLine("Statisics ", all);
  EmitLine("WARNINGS: " + std::to_string(state.counters[llWarning]), true);
  EmitLine("FATAL ERRORS: " + std::to_string(state.counters[llFatal]), true);
  EmitLine(Format("EXECUTION TIME: %.2f sec", elapsed), all);
  EmitLine("[" + platform::LocalDateTimeText() + "]", all);
  EmitLine("", all);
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
  const bool chatter = !state.quiet;
  switch (level) {
    case llHeading:
      EmitLine(text, chatter);
      break;
    case llStep:
      EmitLine("  " + text, chatter);
      break;
    case llDetail:
      EmitLine("     (" + text + ")", chatter);
      break;
    case llWarning:
      EmitLine("     WARNING " + text, true);
      break;
    case llFatal:
      EmitLine("     FATAL " + text, true);
      break;
    default:
      break;
  }
  if (level == llEchoOn) state.echo = true;
  if (state.echo && level < kCounterCount) ++state.counters[level];
  // A failure is also said where scripts and batch files look for errors.
  if (state.echo && level == llFatal) WriteConsole(platform::WriteStderr, "kivoFS: " + text + "\n");
}

void SetConsoleEcho(bool on) {
  State().echo = on;
}

void SetConsoleQuiet(bool quiet) {
  State().quiet = quiet;
}

void SetConsoleGuard(std::function<void()> before, std::function<void()> after) {
  State().beforeConsole = std::move(before);
  State().afterConsole = std::move(after);
}

bool ConsoleQuiet() {
  return State().quiet;
}

int32_t LogCounter(uint8_t level) {
  return level < kCounterCount ? State().counters[level] : 0;
}

const std::string& LogFileName() {
  return State().fileName;
}

}  // namespace kfs
