#include "platform/System.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/TextEncoding.h"
#include "platform/win32/WidePath.h"

namespace kfs::platform {
namespace {

bool g_consoleBuild = true;

// A console shows UTF-16; through WriteFile it would take the bytes in its
// own code page.
void WriteConsoleText(HANDLE console, const std::string& text) {
  const std::wstring wide = Widen(text);
  size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 1u << 14));
    if (!WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0)
      return;
    done += written;
  }
}

void WriteAll(DWORD which, const std::string& text) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return WriteConsoleText(handle, text);
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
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
  MessageBoxW(nullptr, Widen(text).c_str(), L"kivoFS", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string LocalDateTimeText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04u %02u:%02u", now.wDay, now.wMonth, now.wYear,
                now.wHour, now.wMinute);
  return buffer;
}

bool DynamicLibrary::Load(const std::string& pathOrName) {
  Unload();
  if (pathOrName.find('\0') != std::string::npos) return false;
  handle_ = LoadLibraryW(SystemPath(pathOrName).c_str());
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

std::vector<std::string> ProgramArguments(int, char**) {
  // The C runtime's argv is in the ANSI code page and loses what it cannot
  // show; the wide command line has every character.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide && i < count; ++i) args.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

std::vector<std::string> ProgressLibraryCandidates() {
  return {ExtractFilePath(ExecutablePath()) + ProgressLibraryName(), ProgressLibraryName()};
}

}  // namespace kfs::platform
