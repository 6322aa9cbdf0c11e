// kivoFS and its windowless build kivoFSw: the same program, which differs only
// in whether it writes to a console.
#include <string>
#include <vector>

#include "frontend/Program.h"
#include "platform/System.h"

#ifndef KIVOFS_WINDOWLESS
#define KIVOFS_WINDOWLESS 0
#endif

int main(int argc, char** argv) {
  kfs::platform::SetConsoleBuild(!KIVOFS_WINDOWLESS);
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kfs::RunProgram(args);
}
