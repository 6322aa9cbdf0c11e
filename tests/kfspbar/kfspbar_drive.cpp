// Drives the progress window library from the command line, for tests that
// need it in a process of its own (another terminal, another environment):
//   kfspbar_drive title T | version A B C S | section T P | progress P T |
//                 close | hide | restore | pause MILLISECONDS ...
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "tests/kfspbar/LibraryCalls.h"

namespace {

int32_t Number(const char* text) {
  return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

// Runs the call at argv[i]; returns how many arguments it took, 0 if unknown.
int RunCall(const kfspbar::test::TLibraryCalls& calls, int argc, char** argv, int i) {
  const std::string call = argv[i];
  const int left = argc - i - 1;
  if (call == "title" && left >= 1) return calls.SetTitle(argv[i + 1]), 2;
  if (call == "section" && left >= 2)
    return calls.SetSection(argv[i + 1], Number(argv[i + 2]), 0), 3;
  if (call == "progress" && left >= 2)
    return calls.SetProgress(Number(argv[i + 1]), Number(argv[i + 2])), 3;
  if (call == "version" && left >= 4) {
    calls.SetVersion(Number(argv[i + 1]), Number(argv[i + 2]), Number(argv[i + 3]), argv[i + 4]);
    return 5;
  }
  if (call == "close") return calls.Close(), 1;
  if (call == "hide") return calls.HideText(), 1;
  if (call == "restore") return calls.RestoreText(), 1;
  if (call == "pause" && left >= 1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Number(argv[i + 1])));
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kfspbar::test::TLibraryCalls calls;
  const std::string error = kfspbar::test::LoadLibraryCalls(calls);
  if (!error.empty()) {
    std::cerr << error << "\n";
    return 2;
  }
  for (int i = 1; i < argc;) {
    const int taken = RunCall(calls, argc, argv, i);
    if (taken == 0) {
      std::cerr << "unknown call: " << argv[i] << "\n";
      return 2;
    }
    i += taken;
  }
  return 0;
}
