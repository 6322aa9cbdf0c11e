// Opens the input as a BIG archive and reads every entry to memory, as
// extraction, hashing and the FAT rebuild do; then edits it as a script run
// would (a replacement, a deletion and an addition in one pass, Rebuild,
// extraction of everything) and checks after each step what must hold:
// the archive opens again, every entry that could be read still reads back
// with its bytes, the changed ones with theirs, no entry lies outside the
// file, and a step that fails leaves the file as it was and no temporary
// file behind. Damaged archives may raise KfsError; nothing may crash, read
// outside the file or allocate wildly.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Stream.h"
#include "formats/kivoBIGclass.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Editing copies whole files: larger inputs only get the read-only pass.
constexpr size_t kMaxEditedSize = 1 << 20;
constexpr uint32_t kMaxEditedEntries = 64;

const fs::path& ScratchDir() {
  static const fs::path dir = fs::temp_directory_path() / ("big_fuzz_" + std::to_string(getpid()));
  return dir;
}

void WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// One entry as the archive holds it: its name and, when it can be read, its bytes.
struct EntryView {
  std::string Name;
  std::optional<Bytes> Data;
  bool operator==(const EntryView&) const = default;
};

std::vector<EntryView> ReadEntries(kfs::TkivoBIG& archive) {
  std::vector<EntryView> views;
  for (int32_t i = 0; i < static_cast<int32_t>(archive.Count()); ++i) {
    EntryView view{archive.Entries()[i].Name, std::nullopt};
    try {
      archive.MakeFatEntry(i);
      archive.SeekEntry(i);
      Bytes data(static_cast<size_t>(archive.Entries()[i].Size));
      archive.Stream().ReadExact(data.data(), data.size());
      view.Data = std::move(data);
    } catch (const kfs::KfsError&) {
    }
    views.push_back(std::move(view));
  }
  return views;
}

// The archive on disk, opened afresh: its entries must be what the edit
// left, each inside the file.
void CheckReopened(const fs::path& path, const std::vector<EntryView>& expected) {
  kfs::TkivoBIG again(path.string(), "kivo09");
  again.Open();
  Check(again.Count() == expected.size());
  const std::vector<EntryView> found = ReadEntries(again);
  for (size_t i = 0; i < expected.size(); ++i) {
    Check(found[i].Name == expected[i].Name);
    if (expected[i].Data) Check(found[i].Data == expected[i].Data);
  }
}

bool NoTemporaryFiles() {
  for (const auto& item : fs::directory_iterator(ScratchDir()))
    if (item.path().filename() != "a.big") return false;
  return true;
}

// A replacement of one entry (larger or smaller than its slot, as the input
// says), the deletion of another and one added file.
void CheckApplyChanges(const fs::path& path, const uint8_t* data, size_t size) {
  kfs::TkivoBIG archive(path.string(), "kivo09");
  archive.Open();
  std::vector<EntryView> expected = ReadEntries(archive);
  const Bytes before = ReadFile(path);
  const uint8_t choice = data[size - 1];
  Bytes replacement(data, data + size % 997);
  if (choice & 1) replacement.resize(replacement.size() + 300, choice);
  kfs::MemoryStream replacementStream(replacement), addedStream(Bytes(data, data + size / 3));
  std::vector<int32_t> indexes;
  std::vector<kfs::Stream*> streams;
  const int32_t count = static_cast<int32_t>(expected.size());
  const int32_t replaced = count > 0 ? choice % count : -1;
  const int32_t deleted = count > 1 ? (replaced + 1 + choice / 7 % (count - 1)) % count : -1;
  for (int32_t i = 0; i < count; ++i) {
    if (i == replaced) indexes.push_back(i), streams.push_back(&replacementStream);
    if (i == deleted) indexes.push_back(i), streams.push_back(nullptr);
  }
  try {
    archive.ApplyChanges(indexes, streams, {{"added[slash]new.o", &addedStream}});
  } catch (const kfs::KfsError&) {
    archive.Close();
    Check(ReadFile(path) == before);
    Check(NoTemporaryFiles());
    return;
  }
  if (replaced >= 0) expected[replaced].Data = replacement;
  expected.push_back({"added/new.o", addedStream.Data()});
  if (deleted >= 0) expected.erase(expected.begin() + deleted);
  for (size_t i = 0; i < expected.size(); ++i) Check(archive.Entries()[i].Name == expected[i].Name);
  archive.Close();
  Check(NoTemporaryFiles());
  CheckReopened(path, expected);
}

// Rebuild packs every entry anew: all of them must read back, the header
// must give the file's size, and no two entries may share a byte.
void CheckRebuild(const fs::path& path) {
  std::vector<EntryView> expected;
  Bytes before;
  {
    kfs::TkivoBIG archive(path.string(), "kivo09");
    archive.Open();
    expected = ReadEntries(archive);
    before = ReadFile(path);
    try {
      archive.Rebuild();
    } catch (const kfs::KfsError&) {
      archive.Close();
      Check(ReadFile(path) == before);
      Check(NoTemporaryFiles());
      return;
    }
  }
  Check(NoTemporaryFiles());
  CheckReopened(path, expected);
  kfs::TkivoBIG again(path.string(), "kivo09");
  again.Open();
  Check(again.Header().ArchiveSize == fs::file_size(path));
  std::set<std::pair<int64_t, int64_t>> spans;
  for (const kfs::TBigEntry& entry : again.Entries()) {
    Check(entry.Offset >= again.DirectorySize() &&
          entry.Offset + entry.Size <= int64_t(fs::file_size(path)));
    if (entry.Size > 0) spans.insert({entry.Offset, entry.Offset + entry.Size});
  }
  for (auto it = spans.begin(); it != spans.end() && std::next(it) != spans.end(); ++it)
    Check(it->second <= std::next(it)->first);
}

// Extraction writes only into its directory, and every file it writes holds
// the bytes of an entry.
void CheckExtractAll(const fs::path& path) {
  kfs::TkivoBIG archive(path.string(), "kivo09");
  archive.Open();
  std::set<Bytes> contents;
  for (const EntryView& view : ReadEntries(archive))
    if (view.Data) contents.insert(*view.Data);
  // An empty entry is extracted as an empty file wherever its offset points.
  for (const kfs::TBigEntry& entry : archive.Entries())
    if (entry.Size == 0) contents.insert(Bytes());
  const fs::path out = ScratchDir() / "out";
  fs::create_directories(out);
  try {
    archive.ExtractAll(out.string() + "/", false);
  } catch (const kfs::KfsError&) {
  }
  for (const auto& item : fs::recursive_directory_iterator(out))
    if (item.is_regular_file()) Check(contents.count(ReadFile(item.path())) == 1);
  archive.Close();
  fs::remove_all(out);
  Check(NoTemporaryFiles());
}

// The read-only pass: every entry is read as the engine reads it.
bool ReadsAsAnArchive(const fs::path& path, uint32_t& count) {
  try {
    kfs::TkivoBIG archive(path.string(), "kivo09");
    archive.Open();
    ReadEntries(archive);
    count = archive.Count();
    return true;
  } catch (const kfs::KfsError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fs::create_directories(ScratchDir());
  const fs::path path = ScratchDir() / "a.big";
  WriteFile(path, data, size);
  uint32_t count = 0;
  // A compressed archive is decompressed on disk while it is open and
  // compressed again on closing: its bytes cannot be compared.
  const bool compressed = size >= 2 && data[1] == 0xFB;
  const bool editable = ReadsAsAnArchive(path, count) && !compressed && size <= kMaxEditedSize &&
                        count <= kMaxEditedEntries;
  // Each step starts from the input again. What opened once opens again, so
  // an error that escapes here is a finding.
  if (editable) {
    CheckApplyChanges(path, data, size);
    WriteFile(path, data, size);
    CheckRebuild(path);
    WriteFile(path, data, size);
    CheckExtractAll(path);
  }
  fs::remove_all(ScratchDir());
  return 0;
}
