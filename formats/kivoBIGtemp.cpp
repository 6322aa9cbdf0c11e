// The temporary file of an archive rewrite and its swap, Rebuild, and the
// copy and fill helpers of the archive writer.
#include <algorithm>
#include <array>

#include "common/Error.h"
#include "common/Stream.h"
#include "common/kivoFStypes.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoBIGformat.h"
#include "platform/FileStream.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace kfs {

using platform::FileStream;

namespace {

constexpr const char* kTempBaseName = "~tmp";
constexpr int kMaxTempNames = 1000;
constexpr size_t kCopyBlock = 1 << 20;

const std::array<uint8_t, big::kZeroBlockSize>& ZeroBlock() {
  static const std::array<uint8_t, big::kZeroBlockSize> zeros{};
  return zeros;
}

}  // namespace

void WriteZeros(Stream& target, int64_t count) {
  while (count > 0) {
    const size_t piece = static_cast<size_t>(std::min<int64_t>(count, big::kZeroBlockSize));
    target.Write(ZeroBlock().data(), piece);
    count -= static_cast<int64_t>(piece);
  }
}

void CopyWholeStream(Stream& source, FileStream& target) {
  const int64_t size = source.Size();
  if (auto* file = dynamic_cast<FileStream*>(&source)) {
    platform::CopyRange(file->GetFile(), target.GetFile(), 0, size);
    return;
  }
  source.Seek(0);
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(size, kCopyBlock)));
  for (int64_t left = size; left > 0;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, kCopyBlock));
    source.ReadExact(buffer.data(), want);
    target.Write(buffer.data(), want);
    left -= static_cast<int64_t>(want);
  }
}

// Beside the archive, so that the swap is a rename on one file system. A
// "~tmp" left behind is reused when it can be deleted; one that another run
// holds is passed over.
void TkivoBIG::CreateTempFile() {
  Log(llStep, "Creating temporary file for " + fileName_);
  DiscardTempFile();
  const std::string dir = ExtractFilePath(fileName_);
  for (int n = -1; n < kMaxTempNames; ++n) {
    const std::string name = dir + kTempBaseName + (n < 0 ? std::string() : std::to_string(n));
    if (auto file = platform::CreateFreshFile(name, platform::Share::kExclusive)) {
      tempStream_ = std::make_unique<FileStream>(std::move(*file));
      tempName_ = name;
      return;
    }
  }
  throw KfsError("Cannot create a temporary file beside " + fileName_);
}

void TkivoBIG::DiscardTempFile() noexcept {
  tempStream_.reset();
  if (!tempName_.empty()) platform::DeleteFile(tempName_);
  tempName_.clear();
}

// The finished temporary file is flushed and renamed over the archive; the
// archive is never deleted first. Windows cannot rename over a file that is
// open, so there the archive is closed for the swap; elsewhere it stays open
// (and locked) until the new file is in its place.
void TkivoBIG::SwapInTempFile() {
  tempStream_->GetFile().Sync();
  tempStream_.reset();
#ifdef _WIN32
  stream_.reset();
  try {
    platform::ReplaceFile(tempName_, fileName_);
  } catch (...) {
    DiscardTempFile();
    OpenArchiveFile();
    throw;
  }
#else
  platform::ReplaceFile(tempName_, fileName_);  // on failure the caller discards the temp file
  stream_.reset();
#endif
  tempName_.clear();
  OpenArchiveFile();
  Archive().Seek(0);
}

// Writes the directory into the finished temporary file, swaps it in and
// makes its entries the archive's.
void TkivoBIG::FinishThroughTemp(std::vector<TBigEntry> entries) {
  FileStream& temp = *tempStream_;
  std::vector<TBigEntry> kept;
  kept.reserve(entries.size());
  for (TBigEntry& entry : entries)
    if (entry.Size != -1) kept.push_back(std::move(entry));
  TBigHeader header = header_;
  header.Count = static_cast<uint32_t>(kept.size());
  header.HeaderLength = static_cast<uint32_t>(DirectorySizeOf(kept));
  header.ArchiveSize = static_cast<uint32_t>(temp.Size());
  WriteHeaderAndDirectory(temp, header, kept);
  SwapInTempFile();
  CommitEntries(std::move(kept), header);
}

void TkivoBIG::Rebuild() {
  Archive();  // raises when the archive is not open
  if (entries_.empty()) {
    WriteDirectory(false);
    return;
  }
  for (const TBigEntry& entry : entries_) CheckEntryInside(entry);
  CreateTempFile();
  try {
    FileStream& temp = *tempStream_;
    std::vector<TBigEntry> entries = entries_;
    WriteZeros(temp, AlignUp256(DirectorySizeOf(entries)));
    for (TBigEntry& entry : entries) {
      const int64_t newOffset = temp.Position();
      CopyEntryTo(entry, temp);
      WriteZeros(temp, AlignUp256(entry.Size) - entry.Size);
      entry.Offset = newOffset;
    }
    if (temp.Size() > big::kMaxArchiveSize)
      throw KfsError(fileName_ + " would grow beyond 4 GiB, more than a BIG archive can address");
    FinishThroughTemp(std::move(entries));
  } catch (...) {
    DiscardTempFile();
    throw;
  }
}

}  // namespace kfs
