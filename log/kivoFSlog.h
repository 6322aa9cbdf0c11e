// The run log: "kivofsN.log" in the working directory, echoed to the console,
// with counters per level and a statistics block at the end.
#pragma once

#include <cstdint>
#include <string>

namespace kfs {

// Closes a log that is still open (without statistics) and creates the next
// free "kivofs<N>.log"; raises KfsError when no log file can be created.
void OpenLog();
// Writes text to standard output (console build, echo on) and appends it to
// the log file when one is open. No line end is added.
void WriteLogText(const std::string& text);
// WriteLogText(text + CR LF).
void WriteLogLine(const std::string& text);
// Writes the statistics block and closes the log file; nothing when closed.
void CloseLog();
// Closes the log file without a statistics block (information and usage paths).
void CloseLogWithoutStatistics();
// The message sink the program entry installs on the reporter.
void LogSink(const void* sender, uint8_t level, const std::string& text);

void SetConsoleEcho(bool on);
// Messages counted at level (0..10) while echo was on.
int32_t LogCounter(uint8_t level);
// Name of the open log file ("" when none).
const std::string& LogFileName();

}  // namespace kfs
