// The run log: "kivofsN.log" in the working directory, echoed to the console,
// with counters per level and a statistics block at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kfs {

// Closes a log that is still open (without statistics) and creates the next
// free "kivofs<N>.log"; raises KfsError when no log file can be created.
void OpenLog();
// Writes text to standard output (console build, echo on; LF line ends off
// Windows) and appends it to the log file when one is open. No line end is
// added.
void WriteLogText(const std::string& text);
// WriteLogText(text + CR LF).
void WriteLogLine(const std::string& text);
// Writes the statistics block and closes the log file; nothing when closed.
void CloseLog();
// Closes the log file without a statistics block (information and usage paths).
void CloseLogWithoutStatistics();
// The message sink the program entry installs on the reporter. A counted
// fatal error is also written to standard error ("kivoFS: " + text).
void LogSink(const void* sender, uint8_t level, const std::string& text);

void SetConsoleEcho(bool on);
// Quiet: the console gets only warnings, fatal errors, the counts of the
// statistics and what WriteLogText is given directly; the log file is whole.
void SetConsoleQuiet(bool quiet);
// Called around every write to the console (a text progress bar steps aside);
// empty functions for none.
void SetConsoleGuard(std::function<void()> before, std::function<void()> after);
bool ConsoleQuiet();
// Messages counted at level (0..10) while echo was on.
int32_t LogCounter(uint8_t level);
// Name of the open log file ("" when none).
const std::string& LogFileName();

}  // namespace kfs
