// Console, message box, clock and dynamic libraries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kfs::platform {

// Whether this build writes to a console (false in the windowless build).
void SetConsoleBuild(bool console);
bool IsConsoleBuild();
// Writes to standard output or standard error and flushes; nothing in the
// windowless build. Failures are ignored.
void WriteStdout(const std::string& text);
void WriteStderr(const std::string& text);
// Shows an error where a program without console can: a message box on
// Windows, the system log elsewhere.
void ShowErrorMessage(const std::string& text);

// Seconds from an arbitrary fixed start; never goes backwards.
double MonotonicSeconds();
// The local date and time as "dd/mm/yyyy hh:nn".
std::string LocalDateTimeText();

// A shared library loaded at run time; unloaded by the destructor.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary() { Unload(); }

  // Loads by path or bare name; false when it cannot be loaded.
  bool Load(const std::string& pathOrName);
  bool IsLoaded() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  void Unload();

 private:
  void* handle_ = nullptr;
};

// File name of the progress window library on this platform.
const char* ProgressLibraryName();
// Where the progress window library is looked for, in this order: beside the
// executable, where an installed copy lives (off Windows), then the bare name
// for the system's own search.
std::vector<std::string> ProgressLibraryCandidates();

}  // namespace kfs::platform
