/*
 * Windows versions of the program's output, message box, clock, local time text and run-time
 * library loading. One flag in this file decides whether text written to standard output and
 * standard error goes out at all; it can be read back through IsConsoleBuild.
 */
#include "platform/System.h"

#include <windows.h>

#include <chrono>
#include <cstdio>

#include "platform/Files.h"
#include "platform/Paths.h"

namespace kfs::platform {
namespace {

// Starts true, so output reaches the standard handles until SetConsoleBuild(false) turns it off.
bool g_consoleBuild = true;

void WriteAll(DWORD which, const std::string& text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    // Each write is capped at 1 MiB so the count fits a DWORD; a failed write, or one that writes
    // zero bytes, drops the rest without a report.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
    if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

}  // namespace

void SetConsoleBuild(bool console) { g_consoleBuild = console; }
bool IsConsoleBuild() { return g_consoleBuild; }

void WriteStdout(const std::string& text) {
  if (g_consoleBuild) WriteAll(STD_OUTPUT_HANDLE, text);
}

void WriteStderr(const std::string& text) {
  if (g_consoleBuild) WriteAll(STD_ERROR_HANDLE, text);
}

void ShowErrorMessage(const std::string& text) {
  MessageBoxA(nullptr, text.c_str(), "kivoFS", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string LocalDateTimeText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char buffer[32];
  // Day first, then month, four-digit year, hours and minutes, each zero-padded; the 16 characters
  // fit the 32-byte buffer.
  std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04u %02u:%02u", now.wDay, now.wMonth, now.wYear,
                now.wHour, now.wMinute);
  return buffer;
}

bool DynamicLibrary::Load(const std::string& pathOrName) {
  // Any module loaded earlier is freed first, so one object holds at most one handle.
  Unload();
  handle_ = LoadLibraryA(pathOrName.c_str());
  return handle_ != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void DynamicLibrary::Unload() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

const char* ProgressLibraryName() { return "kfspbar.dll"; }

std::vector<std::string> ProgressLibraryCandidates() {
  // The copy beside the executable comes first; the bare name is left to the system's own library
  // search.
  return {ExtractFilePath(ExecutablePath()) + ProgressLibraryName(), ProgressLibraryName()};
}

}  // namespace kfs::platform
