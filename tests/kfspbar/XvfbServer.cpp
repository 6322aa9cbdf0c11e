/*
 * Starts a private Xvfb X server for tests that need a display and stops it again. Start finds
 * Xvfb in PATH and forks it with -displayfd set to a pipe. It then reads back the display number,
 * which it stores as ":N" in display_; Xvfb writes that number once it accepts clients. pid_ holds
 * the child between Start and Stop. Stop does nothing when no child was started.
 */
#include "tests/kfspbar/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace kfspbar::test {
namespace {

// Returns the first executable match in PATH, searching /usr/bin alone when PATH is unset, or an
// empty string when nothing is found.
std::string FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path ? path : "/usr/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(directory) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Xvfb writes the number of the display it took once it accepts clients.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  pollfd wait{fd, POLLIN, 0};
  char c = 0;
  while (poll(&wait, 1, 10000) > 0 && read(fd, &c, 1) == 1 && c != '\n') number += c;
  return number;
}

}  // namespace

bool XvfbServer::Start(int width, int height) {
  const std::string xvfb = FindInPath("Xvfb");
  if (xvfb.empty()) return false;
  // ready[1] is passed to Xvfb by number, so the child inherits it across execv.
  int ready[2];
  if (pipe(ready) != 0) return false;
  // For example, 800 and 600 give "800x600x24", which is 24-bit colour.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::string fd = std::to_string(ready[1]);
  pid_ = fork();
  // The child's output is sent to /dev/null so Xvfb does not write into the test output.
  if (pid_ == 0) {
    close(ready[0]);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    const std::vector<const char*> argv = {"Xvfb",     "-displayfd",   fd.c_str(),  "-screen",
                                           "0",        screen.c_str(), "-nolisten", "tcp",
                                           "-noreset", nullptr};
    execv(xvfb.c_str(), const_cast<char* const*>(argv.data()));
    // Reached only when execv fails. _exit leaves the forked copy without running the parent's
    // destructors or exit handlers.
    _exit(127);
  }
  // The parent closes its copy of the write end, so the read sees end of file if Xvfb exits
  // without writing a number.
  close(ready[1]);
  // When fork fails, pid_ is negative and there is no child to read from.
  const std::string number = pid_ > 0 ? ReadDisplayNumber(ready[0]) : std::string();
  close(ready[0]);
  if (number.empty()) {
    // Kills and reaps a child that started but never reported a display.
    Stop();
    return false;
  }
  display_ = ":" + number;
  return true;
}

void XvfbServer::Stop() {
  // Guards against a Stop without a child, or a second Stop.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Waits for the child after the signal so it does not remain as a zombie. pid_ is then reset so
  // a later Stop does nothing.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace kfspbar::test
