/*
 * Implements the platform services for POSIX. Console writes go to stdout and stderr only while
 * the console flag is set, and errors go to syslog. Time comes from steady_clock and the local
 * calendar. Shared libraries are loaded with dlopen, and the progress library is searched for
 * beside the executable, then in an optional installed directory, then by bare name.
 */
#include "platform/System.h"

#include <dlfcn.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace kfs::platform {
namespace {

// Starts as true, so the program writes to the console until SetConsoleBuild(false) is called.
bool g_consoleBuild = true;

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // Any failed or empty write, including one cut off by EINTR, drops the rest of the text.
    if (n <= 0) return;  // console failures are not reported
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void SetConsoleBuild(bool console) { g_consoleBuild = console; }
bool IsConsoleBuild() { return g_consoleBuild; }

void WriteStdout(const std::string& text) {
  if (g_consoleBuild) WriteAll(STDOUT_FILENO, text);
}

void WriteStderr(const std::string& text) {
  if (g_consoleBuild) WriteAll(STDERR_FILENO, text);
}

void ShowErrorMessage(const std::string& text) {
  // LOG_PID adds the process id to each entry, and the log is opened and closed for every message.
  openlog("kivoFS", LOG_PID, LOG_USER);
  // Passing the text through "%s" keeps any "%" in it from being read as a format directive.
  syslog(LOG_ERR, "%s", text.c_str());
  closelog();
}

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string LocalDateTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a local struct rather than a shared one.
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%d/%m/%Y %H:%M", &local);
  return buffer;
}

bool DynamicLibrary::Load(const std::string& pathOrName) {
  // Unloads first, so a failed Load leaves nothing loaded.
  Unload();
  // RTLD_NOW resolves every symbol at load time, so a missing one makes Load fail here. RTLD_LOCAL
  // keeps the library's symbols out of libraries loaded later.
  handle_ = ::dlopen(pathOrName.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
  // Gives null when nothing is loaded, or when dlsym finds no such symbol.
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
}

const char* ProgressLibraryName() { return "libkfspbar.so"; }

std::vector<std::string> ProgressLibraryCandidates() {
  const std::string programDir = ExtractFilePath(ExecutablePath());
  std::vector<std::string> candidates = {programDir + ProgressLibraryName()};
#ifdef KIVOFS_INSTALLED_LIBRARY_DIR
  // An installed kivoFS keeps the library in a private directory of its own,
  // given by the build relative to the directory of the programs.
  candidates.push_back(programDir + KIVOFS_INSTALLED_LIBRARY_DIR "/" + ProgressLibraryName());
#endif
  // The bare name leaves the search to dlopen's own library path.
  candidates.push_back(ProgressLibraryName());
  return candidates;
}

}  // namespace kfs::platform
