/*
 * Verifies either one archive file or a game file system directory, chosen by what exists at the
 * path in word 2. Any "-gametype=" is first run as a script line. A KfsError from the file system
 * check, or nothing found at the path, stops the run. Problems the verifier counts are logged as
 * fatal.
 */
#include "frontend/VerifyOp.h"

#include <cstdlib>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "common/kivoFStypes.h"
#include "engine/FatRecovery.h"
#include "engine/Verifier.h"
#include "frontend/Switches.h"
#include "platform/Files.h"

namespace kfs {
namespace {

// "-threads=N"; 0 (one per hardware thread) when not given or not a number.
unsigned ThreadsSwitch(const RunContext& context) {
  const std::string value = SwitchValue(context.Args, "threads");
  char* end = nullptr;
  const unsigned long threads = std::strtoul(value.c_str(), &end, 10);
  // An empty value, trailing text or a count above 4096 gives 0 (one worker per hardware thread);
  // "-threads=0" also gives 0.
  if (value.empty() || *end != '\0' || threads > 4096) return 0;
  return static_cast<unsigned>(threads);
}

}  // namespace

void VerifyOperation(RunContext& context) {
  const std::string file = context.PreparedFile(2);
  // Word 2 is prepared both as a file and as a directory, because what is on disk decides which
  // one is used.
  const std::string dir = context.PreparedDirectory(2);
  const std::string game = SwitchValue(context.Args, "gametype");
  if (!game.empty()) {
    std::vector<std::string> lines = {"gametype " + game};
    // The game goes through the interpreter's own gametype command rather than being set directly.
    context.Parser->RunScriptLines(lines);
  }
  Verifier verifier(context.Eventer, ThreadsSwitch(context));
  if (platform::FileExists(file)) {
    verifier.VerifyArchive(file);
  } else if (platform::FileExists(dir + FatFileName) || !FindNumberedArchives(dir).empty()) {
    try {
      verifier.VerifyFileSystem(dir, context.Parser->GetCurrentGame());
    } catch (const KfsError& error) {
      // Only the file system branch turns a KfsError into a fatal stop; an error from
      // VerifyArchive is not caught here.
      Stop(context, error.what());
    }
  } else {
    Stop(context, "Nothing found at " + file);
  }
  const int64_t problems = verifier.Totals().Problems;
  // Problems are logged as fatal without StopRun, so the run ends normally but is still counted as
  // failed.
  if (problems > 0)
    context.Log(llFatal,
                Format("Verification found %lld problems", static_cast<long long>(problems)));
}

}  // namespace kfs
