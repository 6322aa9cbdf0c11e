// Without a display the library writes a text bar to standard error when
// that is a terminal, and nothing otherwise; it neither crashes nor hangs.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// One library call a line.
// clang-format off
const std::vector<std::string> kCalls = {
    "title", "Working",
    "version", "1", "2", "3", "beta",
    "section", "Initalizing...", "5",
    "section", "Rebuilding kivo.fat && .bh files...", "5",
    "progress", "51", "101",
    "hide", "restore",
    "close"};
// clang-format on

std::string DriverPath() {
  // The driver is expected beside the running test binary, found through the Linux /proc/self/exe
  // link.
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kfspbar_drive").string();
}

struct DriverRun {
  int ExitCode = -1;
  std::string Output;
};

// Runs in the forked child: sets or removes DISPLAY, then replaces the process with the driver
// running every call in kCalls.
[[noreturn]] void ExecDriver(const std::optional<std::string>& display) {
  if (display)
    setenv("DISPLAY", display->c_str(), 1);
  else
    unsetenv("DISPLAY");
  // execv wants non-const char pointers; the strings live in the static kCalls, so they stay valid
  // up to the exec.
  std::vector<char*> argv{const_cast<char*>("kfspbar_drive")};
  for (const std::string& arg : kCalls) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(DriverPath().c_str(), argv.data());
  // Reached only when exec fails; _exit leaves the parent's copy of the test framework state
  // alone.
  _exit(127);
}

// Reads until the other side closes, at most a few seconds.
std::string ReadAll(int fd) {
  std::string output;
  char buffer[512];
  pollfd wait{fd, POLLIN, 0};
  // Each wait for more output may last 5000 ms; the loop stops at end of data, at an error, or
  // after that long with nothing new.
  while (poll(&wait, 1, 5000) > 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // Zero is end of file on a pipe; on a pseudo-terminal the read fails instead once the child
    // side has closed, and both end the loop.
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  return output;
}

int WaitFor(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

DriverRun RunInTerminal(const std::optional<std::string>& display) {
  int terminal = -1;
  // The child's standard streams become the terminal's slave side, so the driver sees a terminal
  // on standard error.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) ExecDriver(display);
  DriverRun run;
  run.Output = ReadAll(terminal);
  // The master side is closed before waiting, so the child cannot block on a full terminal buffer.
  close(terminal);
  run.ExitCode = WaitFor(child);
  return run;
}

DriverRun RunWithPipes(const std::optional<std::string>& display) {
  int pipeEnds[2];
  // When pipe fails, the default result has exit code -1 and no output.
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    dup2(pipeEnds[1], STDERR_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    ExecDriver(display);
  }
  // Without closing the parent's write end, ReadAll would never see end of file and would wait out
  // its timeout.
  close(pipeEnds[1]);
  DriverRun run;
  run.Output = ReadAll(pipeEnds[0]);
  close(pipeEnds[0]);
  run.ExitCode = WaitFor(child);
  return run;
}

TEST(TextBar, DrawsOnATerminalWhenNoDisplayOpens) {
  for (const std::optional<std::string>& display :
       {std::optional<std::string>(), std::optional<std::string>(":4711")}) {
    SCOPED_TRACE(display.value_or("DISPLAY unset"));
    const DriverRun run = RunInTerminal(display);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("[------------------------------]   0% Initalizing..."),
              std::string::npos)
        << run.Output;
    // 8% comes from the worked example, the 5 of the first section plus 3 for 51 of 101; the "&&"
    // of the call shows as a single ampersand.
    EXPECT_NE(run.Output.find("\r[##----------------------------]   8% Rebuilding kivo.fat & .bh"),
              std::string::npos)
        << run.Output;
    // Taken away for a line of the host's, and drawn again after it.
    const std::string bar =
        "[##----------------------------]   8% Rebuilding kivo.fat & .bh files...";
    // hide blanks the line with spaces as long as the bar, between carriage returns, and restore
    // writes a carriage return and the bar again.
    EXPECT_NE(run.Output.find(bar + "\r" + std::string(bar.size(), ' ') + "\r\r" + bar),
              std::string::npos)
        << run.Output;
    EXPECT_EQ(run.Output.find("beta"), std::string::npos);
    // Only close writes the final newline.
    EXPECT_EQ(run.Output.back(), '\n');  // close ends the line
  }
}

TEST(TextBar, StaysQuietWhenStandardErrorIsNoTerminal) {
  const DriverRun run = RunWithPipes(std::nullopt);
  EXPECT_EQ(run.ExitCode, 0);
  // Both streams share one pipe, so neither may carry any output.
  EXPECT_EQ(run.Output, "");
}

}  // namespace
