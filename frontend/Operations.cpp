#include "frontend/Operations.h"

#include <array>
#include <functional>

namespace kfs {
namespace {

using Handler = std::function<OperationResult(RunContext&)>;

struct OperationEntry {
  std::function<bool(const std::string& option)> matches;
  Handler run;
};

bool IsAddOrReplace(const std::string& option) {
  return option.starts_with("-r") || option.starts_with("-a");
}

// The engine behind these operations arrives with the file-system engine;
// until then they are recognised and end the run normally.
OperationResult NotYetAvailable(RunContext&) { return OperationResult::kFinish; }

std::function<bool(const std::string&)> Exactly(std::vector<std::string> words) {
  return [words](const std::string& option) {
    for (const std::string& word : words)
      if (option == word) return true;
    return false;
  };
}

}  // namespace

OperationResult RunCommandLineOperation(RunContext& context) {
  // In the order the options are checked.
  const std::array<OperationEntry, 9> operations = {{
      {Exactly({"-depackfs"}), NotYetAvailable},
      {Exactly({"-depackbig"}), NotYetAvailable},
      {Exactly({"-createfs"}), NotYetAvailable},
      {Exactly({"-fix"}), NotYetAvailable},
      {Exactly({"-l", "-ld"}), NotYetAvailable},
      {Exactly({"-e", "-del"}), NotYetAvailable},
      {IsAddOrReplace, NotYetAvailable},
      {Exactly({"-createbig"}), NotYetAvailable},
      {Exactly({"-makeover"}), NotYetAvailable},
  }};
  const std::string option = context.Arg(1);
  for (const OperationEntry& operation : operations) {
    if (!operation.matches(option)) continue;
    const OperationResult result = operation.run(context);
    if (result == OperationResult::kFinishNow) return result;
  }
  return OperationResult::kFinish;
}

}  // namespace kfs
