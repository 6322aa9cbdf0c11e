/*
 * Finds the user's Wine and Proton prefixes and reads registry string values from them.
 * FindPrefixes builds the ordered prefix list and uses Seen to drop directories already listed.
 * ReadFromPrefixes walks that list and opens each prefix's system.reg or user.reg through g_cache,
 * a process-wide cache of indexed RegistryFile objects keyed by file path. It returns at the first
 * key that holds the value, after turning a drive-letter value into a Linux path. OpenCached and
 * the cached files must only be used while g_cacheMutex is held, and ReadFromPrefixes holds it for
 * the whole search.
 */
#include "platform/posix/WinePrefixes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "common/StrUtil.h"
#include "platform/posix/SteamLibraries.h"
#include "platform/posix/WinePaths.h"
#include "platform/posix/WineRegistryFile.h"

namespace kfs::platform::wine {
namespace fs = std::filesystem;
namespace {

// libraryfolders.vdf is a few hundred bytes; anything far larger is not it.
constexpr uintmax_t kMaxLibraryListSize = 1024 * 1024;

// An unset variable and an empty one both give "", which callers treat as absent.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool IsDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The same directory reached twice (~/.steam/steam is a link) counts once.
class Seen {
 public:
  // True only the first time a canonical path is added. A path that cannot be made canonical, such
  // as a missing directory or a broken link, is also refused, so the caller never visits it.
  bool Add(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    if (error) return false;
    if (std::find(seen_.begin(), seen_.end(), canonical) != seen_.end()) return false;
    seen_.push_back(std::move(canonical));
    return true;
  }

 private:
  std::vector<fs::path> seen_;
};

// The caller adds the root itself. Here a missing file, a failed size query or a file above
// kMaxLibraryListSize gives no libraries; otherwise the whole file is read into memory and parsed.
std::vector<std::string> ListedLibraries(const fs::path& steamRoot) {
  const fs::path list = steamRoot / "steamapps" / "libraryfolders.vdf";
  std::error_code error;
  const uintmax_t size = fs::file_size(list, error);
  if (error || size > kMaxLibraryListSize) return {};
  std::ifstream in(list, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return steam::LibraryFolderPaths(text.str());
}

// compatdata/<id>/pfx of one library, by number of id.
void AddProtonPrefixes(const fs::path& library, std::vector<Prefix>& prefixes) {
  std::error_code error;
  fs::directory_iterator it(library / "steamapps" / "compatdata", error);
  if (error) return;
  std::vector<std::pair<std::string, fs::path>> found;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // A failed increment ends the scan but keeps the entries found so far.
    if (error) break;
    const fs::path pfx = it->path() / "pfx";
    if (IsDirectory(pfx)) found.emplace_back(it->path().filename().string(), pfx);
  }
  // Ordering by length, then by text, sorts numeric ids by value without parsing them: "99" comes
  // before "100", although "100" sorts first as text.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
  });
  for (const auto& [id, pfx] : found)
    prefixes.push_back({pfx.string(), "Proton prefix " + pfx.string()});
}

// A default entry has no File, so the reuse test in OpenCached always fails for it and the file is
// read. ProblemsReported records whether this index's IndexProblems were already added to a
// reading.
struct CachedFile {
  int64_t ModifiedNs = 0;
  int64_t Size = -1;
  std::unique_ptr<RegistryFile> File;
  bool ProblemsReported = false;
};

// Registry files indexed once per run (and again when they change).
std::mutex g_cacheMutex;
// Entries are never erased, so a pointer from OpenCached stays valid while the lock is held; a
// reindex replaces only the File inside.
std::map<std::string, CachedFile> g_cache;

// Nothing when the file is missing or cannot be read.
CachedFile* OpenCached(const std::string& path) {
  struct stat info {};
  // Directories, devices and missing paths give nullptr before any cache entry is made.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const int64_t modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  // A new path gets an empty entry here; if the open below fails, it stays without a File and the
  // next call retries.
  CachedFile& cached = g_cache[path];
  // The index is reused only when both the nanosecond modification time and the size match the
  // last stat; a change in either rebuilds it.
  if (cached.File && cached.ModifiedNs == modified && cached.Size == info.st_size) return &cached;
  auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
  if (!*in) return nullptr;
  // Assigning a new entry resets ProblemsReported, so the new index's problems are reported once
  // more.
  cached = {modified, static_cast<int64_t>(info.st_size),
            std::make_unique<RegistryFile>(std::move(in)), false};
  return &cached;
}

void AddProblems(const std::string& path, const std::vector<FileProblem>& problems,
                 RegistryReading& reading) {
  for (const FileProblem& problem : problems)
    reading.Warnings.push_back(path + ":" + std::to_string(problem.Line) + ": " + problem.Text);
}

// HKEY_LOCAL_MACHINE\Software\X of a 32-bit program is Software\Wow6432Node\X
// in a 64-bit prefix.
std::vector<std::string> KeysToTry(RegistryRoot root, const std::string& keyPath) {
  // Only HKEY_LOCAL_MACHINE keys under Software that are not already under Wow6432Node get a
  // second candidate. The tests use the canonical form, so letter case and doubled separators do
  // not matter. Example: "\Software\Vendor\Game" becomes "Software\Wow6432Node\Vendor\Game", tried
  // first, then the key as given.
  const std::string canonical = CanonicalKey(keyPath);
  if (root != RegistryRoot::kLocalMachine || !canonical.starts_with("software\\") ||
      canonical.starts_with("software\\wow6432node"))
    return {keyPath};
  const std::string relative = keyPath.substr(keyPath.find_first_not_of('\\'));
  return {"Software\\Wow6432Node\\" + relative.substr(relative.find('\\') + 1), keyPath};
}

// Only values with a drive letter are translated. A value starting with "\\" gets a warning and is
// kept; any other value is kept silently. If translation fails, reading.Value keeps the text as
// read and the reason goes into a warning.
void TranslateValue(const Prefix& prefix, const std::string& shownName, RegistryReading& reading) {
  const std::string& value = *reading.Value;
  if (!HasDriveLetter(value)) {
    if (value.starts_with("\\\\"))
      reading.Warnings.push_back(shownName + ": '" + value + "' from the " + prefix.Label +
                                 " is not a path on this system; used as read");
    return;
  }
  const TranslatedPath translated = TranslatePath(prefix.Path, value);
  if (translated.Path)
    reading.Value = *translated.Path;
  else
    reading.Warnings.push_back(shownName + ": '" + value + "' cannot be translated (" +
                               translated.Problem + "); used as read");
}

}  // namespace

// Both Wine candidates share one Seen, so WINEPREFIX set to ~/.wine is listed once. Libraries use
// their own Seen, so two Steam roots that lead to one directory scan its compatdata once. Without
// HOME, only WINEPREFIX is considered.
std::vector<Prefix> FindPrefixes() {
  std::vector<Prefix> prefixes;
  Seen seen;
  const std::string home = Environment("HOME");
  std::vector<fs::path> winePrefixes;
  if (const std::string named = Environment("WINEPREFIX"); !named.empty())
    winePrefixes.emplace_back(named);
  if (!home.empty()) winePrefixes.push_back(fs::path(home) / ".wine");
  for (const fs::path& path : winePrefixes)
    if (IsDirectory(path) && seen.Add(path))
      prefixes.push_back({path.string(), "Wine prefix " + path.string()});
  if (home.empty()) return prefixes;
  Seen libraries;
  for (const fs::path& root :
       {fs::path(home) / ".steam" / "steam", fs::path(home) / ".local" / "share" / "Steam"}) {
    if (!IsDirectory(root)) continue;
    // The root is the first library, followed by the listed ones in file order.
    std::vector<fs::path> list = {root};
    for (const std::string& listed : ListedLibraries(root)) list.emplace_back(listed);
    for (const fs::path& library : list)
      if (libraries.Add(library)) AddProtonPrefixes(library, prefixes);
  }
  return prefixes;
}

RegistryReading ReadFromPrefixes(RegistryRoot root, const std::string& keyPath,
                                 const std::string& valueName) {
  RegistryReading reading;
  const char* fileName = root == RegistryRoot::kLocalMachine ? "system.reg" : "user.reg";
  const std::string shownName =
      std::string(RegistryRootName(root)) + "\\" + keyPath + "\\" + valueName;
  // The lock covers FindPrefixes and every lookup, so concurrent calls run one after another and
  // the cached streams, which FindString seeks, are never used by two threads at once.
  std::lock_guard lock(g_cacheMutex);
  for (const Prefix& prefix : FindPrefixes()) {
    const std::string path = prefix.Path + "/" + fileName;
    CachedFile* file = OpenCached(path);
    if (!file) continue;
    // Index problems go into only the first reading after each index; lookup problems below are
    // added on every call.
    if (!file->ProblemsReported) AddProblems(path, file->File->IndexProblems(), reading);
    file->ProblemsReported = true;
    // The first candidate that holds the value wins, so the Wow6432Node view is preferred.
    for (const std::string& key : KeysToTry(root, keyPath)) {
      StringLookup lookup = file->File->FindString(key, valueName);
      AddProblems(path, lookup.Problems, reading);
      if (!lookup.Value) continue;
      reading.Value = std::move(lookup.Value);
      reading.Source = prefix.Label;
      TranslateValue(prefix, shownName, reading);
      return reading;
    }
  }
  // When no prefix holds the value, Value and Source stay empty, though warnings may already have
  // been collected.
  return reading;
}

}  // namespace kfs::platform::wine
