/*
 * Loads the progress window library from the test program's own directory and looks up each export
 * by name into the function pointers of TLibraryCalls. On Windows this uses LoadLibraryA and
 * GetProcAddress, elsewhere dlopen and dlsym. The load, the lookups and the error text share one
 * path through Open, Find and Bind. A caller gets either an empty string with every pointer set,
 * or a text naming the load failure or each export that was not found.
 */
#include "tests/kfspbar/LibraryCalls.h"

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kfspbar::test {
namespace {

#ifdef _WIN32
constexpr const char* kLibraryName = "kfspbar.dll";

// The buffer of MAX_PATH * 4 leaves room for long paths. Only the length returned is used to build
// the string.
std::filesystem::path ProgramDirectory() {
  char buffer[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  return std::filesystem::path(std::string(buffer, length)).parent_path();
}

void* Open(const std::string& path) {
  return LoadLibraryA(path.c_str());
}
void* Find(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
constexpr const char* kLibraryName = "libkfspbar.so";

// Follows the /proc link to the running executable.
std::filesystem::path ProgramDirectory() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// Local binding, as kivoFS does: the library's "close" must not stand in for
// the C library's.
void* Open(const std::string& path) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* Find(void* library, const char* name) {
  return dlsym(library, name);
}
#endif

// Stores the looked-up address, or a null pointer, in proc. It reports whether the export was
// found.
template <typename Proc>
bool Bind(void* library, const char* name, Proc& proc) {
  proc = reinterpret_cast<Proc>(Find(library, name));
  return proc != nullptr;
}

}  // namespace

std::string BuiltLibraryPath() {
  return (ProgramDirectory() / kLibraryName).string();
}

// The handle is never closed. A load failure returns at once with the path; otherwise every
// missing export is appended, so one run names all of them.
std::string LoadLibraryCalls(TLibraryCalls& calls) {
  // Stays loaded for the rest of the test program.
  void* library = Open(BuiltLibraryPath());
  if (!library) return "cannot load " + BuiltLibraryPath();
  std::string missing;
  if (!Bind(library, "setSection", calls.SetSection)) missing += " setSection";
  if (!Bind(library, "setProgress", calls.SetProgress)) missing += " setProgress";
  if (!Bind(library, "setTitle", calls.SetTitle)) missing += " setTitle";
  if (!Bind(library, "setVersion", calls.SetVersion)) missing += " setVersion";
  if (!Bind(library, "close", calls.Close)) missing += " close";
  if (!Bind(library, "hideText", calls.HideText)) missing += " hideText";
  if (!Bind(library, "restoreText", calls.RestoreText)) missing += " restoreText";
  // Exports that were not found leave their pointers null.
  return missing.empty() ? std::string() : "missing exports:" + missing;
}

}  // namespace kfspbar::test
