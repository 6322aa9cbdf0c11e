#include "frontend/Program.h"

#include "common/Error.h"
#include "common/Random.h"
#include "common/kivoFStypes.h"
#include "frontend/CheckOp.h"
#include "frontend/CompressOp.h"
#include "frontend/EngineRun.h"
#include "frontend/InfoOutput.h"
#include "frontend/Operations.h"
#include "frontend/RunContext.h"
#include "frontend/Startup.h"
#include "frontend/Switches.h"
#include "log/kivoFSlog.h"
#include "platform/System.h"

namespace kfs {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitInformation = 1;
constexpr int kExitUnhandledError = 1;
constexpr int kExitFailure = 2;

std::string ArgumentLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += "[" + arg + "] ";
  if (!line.empty()) line.pop_back();
  return line;
}

// The information and usage paths: the log closes without statistics.
int EndWithoutStatistics(RunContext& context, int exitCode = kExitInformation) {
  context.Eventer->ReleaseWindow();
  context.Parser.reset();
  CloseLogWithoutStatistics();
  return exitCode;
}

// What a user types to learn about the program, as its only argument.
enum class QuickRequest { kNone, kHelp, kVersion };

QuickRequest QuickRequestOf(const std::vector<std::string>& args) {
  if (args.size() != 1) return QuickRequest::kNone;
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "/?") return QuickRequest::kHelp;
  if (args[0] == "--version") return QuickRequest::kVersion;
  return QuickRequest::kNone;
}

// "--help" and "--version" answer and end, as the information path does,
// but as a success.
int AnswerQuickRequest(RunContext& context, QuickRequest request) {
  if (request == QuickRequest::kHelp)
    platform::WriteStdout(UsageText() + "\r\n");
  else
    platform::WriteStdout(BannerFirstLine(*context.Parser) + "\r\n");
  return EndWithoutStatistics(context, kExitSuccess);
}

int EndNormally(RunContext& context) {
  context.Parser.reset();
  context.Eventer->ReleaseWindow();  // the window closes before the statistics are written
  CloseLog();
  // A run that logged a fatal error did not succeed.
  return LogCounter(llFatal) > 0 ? kExitFailure : kExitSuccess;
}

// The dispatch checks in their fixed order; each looks at the arguments by
// itself. Returns the exit code.
int Dispatch(RunContext& context) {
  const size_t count = context.Args.size();
  if (context.Arg(1) == "-info") {
    platform::WriteStdout(InfoText(*context.Parser));
    return EndWithoutStatistics(context);
  }
  if (count >= 1) context.Log(llDetail, std::to_string(count) + ": " + ArgumentLine(context.Args));
  const ThreadCountChoice threads = ThreadCountSwitch(context.Args);
  if (!threads.Warning.empty()) context.Log(llWarning, threads.Warning);
  context.Threads = threads.Threads;
  if (context.Arg(1) == "-check")
    return EndWithoutStatistics(context, CheckScriptOperation(context));
  if (count == 1) RunScriptFile(context);
  if (RunCommandLineOperation(context) == OperationResult::kFinishNow) return EndNormally(context);
  if (context.Arg(1) == "-compress" || context.Arg(1) == "-decompress")
    CompressFiles(context, context.Arg(1) == "-compress");

  if (context.Arg(1).empty()) {
    platform::WriteStdout("Please specify a script file\r\n" + UsageText() + "\r\n");
    return EndWithoutStatistics(context);
  }
  return EndNormally(context);
}

int RunWithLog(const std::vector<std::string>& args) {
  TEventer eventer;
  if (HasSwitch(args, "showprogress")) eventer.ShowWindow();
  eventer.OnLog = LogSink;
  SetConsoleEcho(true);

  RunContext context;
  context.Args = args;
  context.Eventer = &eventer;
  const QuickRequest request = QuickRequestOf(args);
  try {
    ConfigurationStartUp(context, request != QuickRequest::kVersion);
    if (request != QuickRequest::kNone) return AnswerQuickRequest(context, request);
    return Dispatch(context);
  } catch (const StopRun&) {
    // The fatal message is logged; the log keeps what was written, without
    // statistics.
    CloseLogWithoutStatistics();
    return kExitFailure;
  }
}

void ReportUnhandledError(const std::string& message) {
  LogSink(nullptr, llFatal, message);
  if (platform::IsConsoleBuild())
    platform::WriteStderr("kivoFS: " + message + "\n");
  else
    platform::ShowErrorMessage("kivoFS: " + message);
}

}  // namespace

int RunProgram(const std::vector<std::string>& args) {
  SeedRandom();
  FatFileName = "kivo.fat";
  try {
    OpenLog();
  } catch (const KfsError&) {
    platform::WriteStdout("Failed opening log file!\r\n");
    return kExitFailure;
  }
  try {
    return RunWithLog(args);
  } catch (const std::exception& error) {
    ReportUnhandledError(error.what());
    return kExitUnhandledError;
  }
}

}  // namespace kfs
