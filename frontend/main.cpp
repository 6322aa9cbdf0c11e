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
  return kfs::RunProgram(kfs::platform::ProgramArguments(argc, argv));
}
