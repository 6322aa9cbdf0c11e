#include "engine/ArchiveCheck.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "common/Stream.h"
#include "common/WorkerPool.h"
#include "formats/kivoBIGdirectory.h"
#include "formats/kivoBIGformat.h"
#include "formats/kivoCompr.h"
#include "platform/FileStream.h"
#include "platform/Files.h"

namespace kfs {
namespace {

// Entries are read in blocks of about this size; a larger entry is a block of
// its own, read in pieces of this size.
constexpr int64_t kBlockBytes = 4 << 20;

}  // namespace

// Entries whose data is read, in archive order, grouped into blocks.
struct ArchiveChecker::Block {
  std::vector<int32_t> Entries;  // indexes into the directory
  int64_t Begin = 0;
  int64_t End = 0;
};

namespace {

struct BlockResult {
  std::vector<std::pair<int32_t, CheckedEntry>> Checked;
  std::vector<std::string> Problems;
  int64_t Bytes = 0;
};

}  // namespace

// The archive's bytes, for blocks read by several workers one after another.
class ArchiveChecker::SharedSource {
 public:
  explicit SharedSource(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
  // Up to count bytes from position; fewer when the file ends early.
  size_t ReadAt(int64_t position, uint8_t* buffer, size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    stream_->Seek(position);
    size_t done = 0;
    while (done < count) {
      const size_t got = stream_->Read(buffer + done, count - done);
      if (got == 0) break;
      done += got;
    }
    return done;
  }
  int64_t Size() const { return stream_->Size(); }

 private:
  std::mutex mutex_;
  std::unique_ptr<Stream> stream_;
};

namespace {

using Block = ArchiveChecker::Block;
using SharedSource = ArchiveChecker::SharedSource;

// The archive file; an archive compressed as a whole is decoded in memory.
std::unique_ptr<Stream> OpenSource(const std::string& path, const std::string& name) {
  auto file = std::make_unique<platform::FileStream>(
      platform::File::Open(path, platform::Access::Read, platform::Share::kReadWrite));
  uint8_t head[2] = {};
  const size_t got = file->Read(head, sizeof head);
  if (!HasCompressedSignature(head, got)) return file;
  const int64_t size = file->Size();
  if (size > static_cast<int64_t>(MaxCompressedSize(kMaxUncompressedSize)))
    throw DataError(name + " is not a regular .big file");
  std::vector<uint8_t> packed(static_cast<size_t>(size));
  file->Seek(0);
  file->ReadExact(packed.data(), packed.size());
  try {
    return std::make_unique<MemoryStream>(DecompressBuffer(packed));
  } catch (const DataError& error) {
    throw DataError(name +
                    ": the archive is compressed, and its stream is damaged: " + error.what());
  }
}

// What MakeFatEntry finds in the first bytes of the data.
CheckedEntry Examine(const uint8_t* data, size_t size) {
  return CheckedEntry{
      FatDataOf(data, std::min(size, big::kCompressedHeaderSize), static_cast<int64_t>(size)),
      true};
}

std::string DecodeProblem(const uint8_t* data, size_t size) {
  thread_local std::vector<uint8_t> decoded;  // reused: one large buffer per worker
  try {
    DecompressBuffer(data, size, decoded);
  } catch (const DataError& error) {
    return error.what();
  }
  return std::string();
}

void CheckEntryData(const TBigEntry& entry, int32_t index, const uint8_t* data,
                    const std::string& name, BlockResult& result) {
  const CheckedEntry checked = Examine(data, static_cast<size_t>(entry.Size));
  if (checked.Compressed) {
    const std::string problem = DecodeProblem(data, static_cast<size_t>(entry.Size));
    if (!problem.empty())
      result.Problems.push_back(name + ": " + entry.Name + ": damaged compressed data (" + problem +
                                ")");
  }
  result.Checked.emplace_back(index, checked);
}

// A block of small entries: read whole, then examined entry by entry.
BlockResult ReadBlock(SharedSource& source, const Block& block,
                      const std::vector<TBigEntry>& entries, const std::string& name) {
  BlockResult result;
  thread_local std::vector<uint8_t> bytes;  // reused: no fresh pages per block
  const auto size = static_cast<size_t>(block.End - block.Begin);
  if (bytes.size() < size) bytes.resize(size);
  const size_t got = source.ReadAt(block.Begin, bytes.data(), size);
  result.Bytes = static_cast<int64_t>(got);
  for (const int32_t index : block.Entries) {
    const TBigEntry& entry = entries[index];
    if (entry.Offset + entry.Size > block.Begin + static_cast<int64_t>(got)) {
      result.Problems.push_back(name + ": " + entry.Name +
                                ": the archive ended while it was read (changed meanwhile?)");
      continue;
    }
    CheckEntryData(entry, index, bytes.data() + (entry.Offset - block.Begin), name, result);
  }
  return result;
}

// One large entry: read in pieces; only the start of a compressed stream, as
// much as a sound stream can take up, is kept for decoding (bytes after its
// end command are ignored anyway).
BlockResult ReadLargeEntry(SharedSource& source, const TBigEntry& entry, int32_t index,
                           const std::string& name) {
  BlockResult result;
  std::vector<uint8_t> kept;
  std::vector<uint8_t> piece(static_cast<size_t>(kBlockBytes));
  // Twice what an all-literal stream of the largest size takes: room for any
  // sound stream, however it was encoded.
  const auto keepLimit = 2 * static_cast<int64_t>(MaxCompressedSize(kMaxUncompressedSize));
  for (int64_t done = 0; done < entry.Size;) {
    const auto want = static_cast<size_t>(std::min(entry.Size - done, kBlockBytes));
    const size_t got = source.ReadAt(entry.Offset + done, piece.data(), want);
    result.Bytes += static_cast<int64_t>(got);
    if (got < want) {
      result.Problems.push_back(name + ": " + entry.Name +
                                ": the archive ended while it was read (changed meanwhile?)");
      return result;
    }
    if (done == 0 || (!kept.empty() && static_cast<int64_t>(kept.size()) < keepLimit)) {
      const size_t room = static_cast<size_t>(keepLimit) - kept.size();
      kept.insert(kept.end(), piece.begin(), piece.begin() + std::min(got, room));
    }
    if (done == 0 && !HasCompressedSignature(kept.data(), kept.size())) kept.clear();
    done += static_cast<int64_t>(got);
  }
  if (kept.empty()) {
    result.Checked.emplace_back(index,
                                CheckedEntry{{false, static_cast<int32_t>(entry.Size)}, true});
    return result;
  }
  TBigEntry start = entry;
  start.Size = static_cast<int64_t>(kept.size());
  CheckEntryData(start, index, kept.data(), name, result);
  return result;
}

}  // namespace

ArchiveChecker::ArchiveChecker(WorkerPool& pool, Report problem, Progress progress)
    : pool_(pool), problem_(std::move(problem)), progress_(std::move(progress)) {}

void ArchiveChecker::CheckLayout(ArchiveCheck& check, uint32_t headerLength,
                                 const std::string& name) {
  const int64_t fileSize = check.FileSize;
  if (headerLength > fileSize)
    problem_(Format("%s: the directory (%u bytes) runs past the end of the file (%lld bytes)",
                    name.c_str(), headerLength, static_cast<long long>(fileSize)));
  for (size_t i = 0; i < check.Entries.size(); ++i) {
    const TBigEntry& entry = check.Entries[i];
    if (entry.Size == 0) {
      check.Checked[i] = CheckedEntry{{}, true};
      continue;
    }
    if (!EntryInside(entry, fileSize))
      problem_(
          Format("%s: %s lies outside the archive (offset %lld, size %lld, archive %lld "
                 "bytes)",
                 name.c_str(), entry.Name.c_str(), static_cast<long long>(entry.Offset),
                 static_cast<long long>(entry.Size), static_cast<long long>(fileSize)));
    else if (entry.Offset < headerLength)
      problem_(name + ": " + entry.Name + " overlaps the directory");
  }
}

// Entries with data, in archive order; one that begins inside an earlier one
// is reported and not read, so that no byte is read twice.
std::vector<Block> ArchiveChecker::PlanBlocks(const ArchiveCheck& check, const std::string& name) {
  std::vector<int32_t> order;
  for (size_t i = 0; i < check.Entries.size(); ++i)
    if (check.Entries[i].Size > 0 && EntryInside(check.Entries[i], check.FileSize))
      order.push_back(static_cast<int32_t>(i));
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    return check.Entries[a].Offset < check.Entries[b].Offset;
  });
  std::vector<Block> blocks;
  int64_t readUpTo = 0;
  int32_t lastRead = -1;
  for (const int32_t index : order) {
    const TBigEntry& entry = check.Entries[index];
    if (entry.Offset < readUpTo) {
      problem_(name + ": " + entry.Name + " overlaps " + check.Entries[lastRead].Name);
      continue;
    }
    const int64_t end = entry.Offset + entry.Size;
    if (blocks.empty() || end - blocks.back().Begin > kBlockBytes)
      blocks.push_back(Block{{}, entry.Offset, end});
    blocks.back().Entries.push_back(index);
    blocks.back().End = end;
    readUpTo = end;
    lastRead = index;
  }
  return blocks;
}

ArchiveCheck ArchiveChecker::Check(const std::string& path, const std::string& name) {
  std::unique_ptr<Stream> stream = OpenSource(path, name);
  ArchiveCheck check;
  check.FileSize = stream->Size();
  BigDirectory directory = ReadBigDirectory(*stream, check.FileSize, name);
  check.Opened = true;
  check.Entries = std::move(directory.Entries);
  // As the archive class reads it, so that the FAT and ".bh" compared are
  // the ones a rebuild would write.
  RepairZeroOffsets(check.Entries, check.FileSize);
  check.Checked.resize(check.Entries.size());
  if (directory.Cut)
    problem_(
        Format("%s: the directory is damaged: it holds %d whole entries of the %u its header "
               "counts",
               name.c_str(), static_cast<int>(check.Entries.size()), directory.Header.Count));
  CheckLayout(check, directory.Header.HeaderLength, name);
  SharedSource source(std::move(stream));
  ReadData(check, source, name);
  return check;
}

void ArchiveChecker::ReadData(ArchiveCheck& check, SharedSource& source, const std::string& name) {
  const std::vector<Block> blocks = PlanBlocks(check, name);
  const std::function<BlockResult(size_t)> produce = [&](size_t i) {
    const Block& block = blocks[i];
    try {
      if (block.Entries.size() == 1 && block.End - block.Begin > kBlockBytes)
        return ReadLargeEntry(source, check.Entries[block.Entries[0]], block.Entries[0], name);
      return ReadBlock(source, block, check.Entries, name);
    } catch (const KfsError& error) {
      BlockResult failed;
      failed.Problems.push_back(name + ": " + error.what());
      return failed;
    }
  };
  const std::function<void(size_t, BlockResult &&)> consume = [&](size_t, BlockResult&& result) {
    for (const auto& [index, checked] : result.Checked) check.Checked[index] = checked;
    for (const std::string& text : result.Problems) problem_(text);
    check.Bytes += result.Bytes;
    progress_(result.Bytes);
  };
  RunInOrder<BlockResult>(pool_, blocks.size(), 2 * static_cast<size_t>(pool_.Threads()), produce,
                          consume);
}

}  // namespace kfs
