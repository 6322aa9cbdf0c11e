#include "frontend/Program.h"

#include "common/Error.h"
#include "common/Random.h"
#include "common/kivoFStypes.h"
#include "frontend/CheckOp.h"
#include "frontend/CommandLine.h"
#include "frontend/EngineRun.h"
#include "frontend/InfoOutput.h"
#include "frontend/Operations.h"
#include "frontend/RunContext.h"
#include "frontend/Startup.h"
#include "frontend/SwitchCheck.h"
#include "frontend/Switches.h"
#include "log/kivoFSlog.h"
#include "platform/Files.h"
#include "platform/System.h"

namespace kfs {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitInformation = 1;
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

// What a user types to learn about the program, as its first argument.
enum class QuickRequest { kNone, kHelp, kVersion };

QuickRequest QuickRequestOf(const std::vector<std::string>& args) {
  if (args.empty()) return QuickRequest::kNone;
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "/?") return QuickRequest::kHelp;
  if (args[0] == "--version") return QuickRequest::kVersion;
  return QuickRequest::kNone;
}

// "--help" and "--version" answer without a log file, so that they work
// where the user may not write and leave nothing behind. The configuration
// is read for the version; what it reports goes nowhere.
int AnswerQuickRequest(QuickRequest request) {
  TEventer silent;
  scnparser parser;
  parser.Eventer = &silent;
  parser.LoadConfiguration();
  std::string text = BannerFirstLine(parser) + "\r\n";
  if (request == QuickRequest::kHelp) text += HelpText();
  platform::WriteStdout(text);
  return kExitSuccess;
}

int EndNormally(RunContext& context) {
  context.Parser.reset();
  context.Eventer->ReleaseWindow();  // the window closes before the statistics are written
  CloseLog();
  // A run that logged a fatal error did not succeed.
  return LogCounter(llFatal) > 0 ? kExitFailure : kExitSuccess;
}

int PrintUsage(RunContext& context) {
  platform::WriteStdout("Please specify a script file\r\n" + UsageText() + "\r\n");
  return EndWithoutStatistics(context);
}

// The first word names a script file or an operation; the operation table
// says how many words follow it. Returns the exit code.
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
  if (context.Line.Words.empty()) return PrintUsage(context);

  const std::string& first = context.Line.Words.front();
  if (first == "-check") return EndWithoutStatistics(context, CheckScriptOperation(context));
  if (!LooksLikeSwitch(first)) {
    WarnAboutSwitches(context, false);
    RunScriptFile(context);
    return EndNormally(context);
  }
  const OperationSpec* operation = FindOperation(first);
  if (operation == nullptr)
    Stop(context, "Unknown operation: " + first + " (" + ProgramName() + " --help lists them)");
  WarnAboutSwitches(context, operation->TakesCompress);
  if (!TakesMoreWords(*operation) && context.Line.Words.size() > operation->MaxWords + 1)
    Stop(context, "Unexpected argument for " + first + ": " + context.Arg(operation->MaxWords + 2));
  operation->Run(context);
  return EndNormally(context);
}

// While the run lasts, warnings of the file layer go to the log, and a text
// progress bar steps aside for every line written to the console.
class RunHooks {
 public:
  explicit RunHooks(TEventer& eventer) {
    platform::SetFileWarningHandler(
        [&eventer](const std::string& text) { eventer.Log(nullptr, llWarning, text); });
    SetConsoleGuard(
        [&eventer] {
          if (eventer.HideTextProc) eventer.HideTextProc();
        },
        [&eventer] {
          if (eventer.RestoreTextProc) eventer.RestoreTextProc();
        });
  }
  ~RunHooks() {
    platform::SetFileWarningHandler(nullptr);
    SetConsoleGuard(nullptr, nullptr);
  }
  RunHooks(const RunHooks&) = delete;
  RunHooks& operator=(const RunHooks&) = delete;
};

int RunWithLog(const std::vector<std::string>& args) {
  TEventer eventer;
  eventer.OnLog = LogSink;
  SetConsoleEcho(true);
  SetConsoleQuiet(HasSwitch(args, "quiet"));

  RunContext context;
  context.Args = args;
  context.Line = ParseCommandLine(args);
  context.Eventer = &eventer;
  const RunHooks hooks(eventer);
  try {
    if (HasSwitch(args, "showprogress")) ShowProgressWindow(eventer);
    ConfigurationStartUp(context);
    return Dispatch(context);
  } catch (const StopRun&) {
    // The fatal message is logged; the log keeps what was written, without
    // statistics.
    CloseLogWithoutStatistics();
    return kExitFailure;
  }
}

// An error that no step handled: the run failed. The sink writes it to the
// log, the console and standard error; the windowless build has no console
// and shows it where a program without one can.
void ReportUnhandledError(const std::string& message) {
  SetConsoleEcho(true);
  LogSink(nullptr, llFatal, message);
  if (!platform::IsConsoleBuild()) platform::ShowErrorMessage("kivoFS: " + message);
}

}  // namespace

int RunProgram(const std::vector<std::string>& args) {
  SeedRandom();
  FatFileName = "kivo.fat";
  const QuickRequest request = QuickRequestOf(args);
  try {
    if (request != QuickRequest::kNone) return AnswerQuickRequest(request);
    OpenLog();
  } catch (const std::exception& error) {
    if (request != QuickRequest::kNone) return kExitFailure;
    platform::WriteStdout("Failed opening log file!\r\n");
    platform::WriteStderr("kivoFS: " + std::string(error.what()) + "\n");
    return kExitFailure;
  }
  try {
    return RunWithLog(args);
  } catch (const std::exception& error) {
    ReportUnhandledError(error.what());
    return kExitFailure;
  }
}

}  // namespace kfs
