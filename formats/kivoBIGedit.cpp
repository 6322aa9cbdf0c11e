// Editing an open archive in one pass: replacements that fit their slots are
// written in place; anything else (a larger replacement, a deletion, an added
// file) builds the whole new archive in a temporary file beside the old one,
// which then takes its place in one step. Until that step the old archive is
// not touched, so a failure leaves it byte for byte as it was.
#include <algorithm>

#include "common/Error.h"
#include "common/StrUtil.h"
#include "common/Stream.h"
#include "common/Texts.h"
#include "common/kivoFStypes.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoBIGformat.h"
#include "platform/FileStream.h"
#include "platform/Files.h"

namespace kfs {

struct TkivoBIG::TEditPlan {
  struct TChange {
    int32_t Index = 0;
    kfs::Stream* Data = nullptr;  // null: delete
    int64_t NewSize = -1;
    int64_t Space = 0;  // bytes up to the next entry's data
    bool InPlace = false;
    bool IsLast = false;
    // Zeros after the new data of an in-place slot; the rest keeps old bytes.
    int64_t Fill() const {
      return std::min<int64_t>(Space - NewSize, static_cast<int64_t>(big::kZeroBlockSize));
    }
  };
  std::vector<TChange> Changes;  // ascending index
  std::vector<TAddedFile> Added;
  bool NeedsTemp = false;
  // End of the old archive's bytes once the last entry has been replaced in
  // place, and that end rounded up to 256 when files are added.
  int64_t EffectiveEnd = 0;
  int64_t PaddedEnd = 0;
};

namespace {

int64_t StreamSize(kfs::Stream* data, const std::string& archive) {
  if (data == nullptr) return -1;
  const int64_t size = data->Size();
  if (size > big::kMaxArchiveSize)
    throw KfsError(archive + ": a file of 4 GiB or more cannot be stored");
  return size;
}

void CheckArchiveSize(int64_t size, const std::string& archive) {
  if (size > big::kMaxArchiveSize)
    throw KfsError(archive + " would grow beyond 4 GiB, more than a BIG archive can address");
}

}  // namespace

void TkivoBIG::ApplyChanges(const std::vector<int32_t>& changedIndexes,
                            const std::vector<kfs::Stream*>& changedStreams,
                            const std::vector<TAddedFile>& added) {
  Archive();  // raises when the archive is not open
  const TEditPlan plan = PlanChanges(changedIndexes, changedStreams, added);
  if (plan.NeedsTemp)
    ApplyThroughTemp(plan);
  else
    ApplyInPlace(plan);
}

TkivoBIG::TEditPlan TkivoBIG::PlanChanges(const std::vector<int32_t>& changedIndexes,
                                          const std::vector<kfs::Stream*>& changedStreams,
                                          const std::vector<TAddedFile>& added) const {
  if (changedIndexes.size() != changedStreams.size())
    throw KfsError(fileName_ + ": changed entries and their contents do not match up");
  TEditPlan plan;
  const auto oldCount = static_cast<int64_t>(entries_.size());
  for (size_t i = 0; i < changedIndexes.size(); ++i) {
    CheckEntryIndex(changedIndexes[i]);
    TEditPlan::TChange change;
    change.Index = changedIndexes[i];
    change.Data = changedStreams[i];
    plan.Changes.push_back(change);
  }
  std::sort(plan.Changes.begin(), plan.Changes.end(),
            [](const auto& a, const auto& b) { return a.Index < b.Index; });
  for (size_t i = 1; i < plan.Changes.size(); ++i)
    if (plan.Changes[i].Index == plan.Changes[i - 1].Index)
      throw KfsError(
          Format("%s: entry %d is changed twice", fileName_.c_str(), plan.Changes[i].Index));

  const int64_t fileSize = ArchiveFileSize();
  plan.EffectiveEnd = fileSize;
  for (TEditPlan::TChange& change : plan.Changes) {
    const TBigEntry& entry = entries_[change.Index];
    change.NewSize = StreamSize(change.Data, fileName_);
    change.IsLast = change.Index == oldCount - 1;
    change.Space = change.IsLast ? AlignUp256(change.NewSize)
                                 : entries_[change.Index + 1].Offset - entry.Offset;
    change.InPlace = change.NewSize >= 0 && change.NewSize <= change.Space;
    if (!change.InPlace) plan.NeedsTemp = true;
    // A slot that reaches past the end of the file is not one to write into.
    const int64_t slotEnd = change.IsLast ? entry.Offset : entry.Offset + change.Space;
    if (change.InPlace && (entry.Offset < 0 || change.Space < 0 || slotEnd > fileSize))
      throw DataError("Entry " + entry.Name + " lies outside the archive " + fileName_);
    if (change.InPlace && change.IsLast) plan.EffectiveEnd = entry.Offset + change.Space;
  }
  CheckArchiveSize(plan.EffectiveEnd, fileName_);

  plan.Added = added;
  for (const TAddedFile& file : plan.Added) StreamSize(file.Data, fileName_);
  if (!plan.Added.empty()) plan.NeedsTemp = true;
  plan.PaddedEnd = plan.Added.empty() ? plan.EffectiveEnd : AlignUp256(plan.EffectiveEnd);

  // The directory is rewritten in place only where it fits in front of the data.
  const int64_t directoryEnd = DirectorySize();
  for (const TBigEntry& entry : entries_)
    if (entry.Offset < directoryEnd && entry.Size > 0) plan.NeedsTemp = true;
  if (plan.NeedsTemp) CheckLayoutForRewrite();
  return plan;
}

// The rewrite copies the old data between entries as it lies, so the entries
// must be in data order and inside the file.
void TkivoBIG::CheckLayoutForRewrite() const {
  int64_t previous = 0;
  for (const TBigEntry& entry : entries_) {
    CheckEntryInside(entry);
    if (entry.Offset < previous)
      throw DataError("Entry " + entry.Name + " is out of data order in " + fileName_);
    previous = entry.Offset;
  }
}

void TkivoBIG::ApplyInPlace(const TEditPlan& plan) {
  platform::FileStream& archive = Archive();
  std::vector<TBigEntry> entries = entries_;
  for (const TEditPlan::TChange& change : plan.Changes) {
    TBigEntry& entry = entries[change.Index];
    entry.Size = change.NewSize;
    Log(llStep,
        Format("In-BIG replacing: %s [space: %lld, size: %lld]", entry.Name.c_str(),
               static_cast<long long>(change.Space), static_cast<long long>(change.NewSize)));
    archive.Seek(entry.Offset);
    CopyWholeStream(*change.Data, archive);
    WriteZeros(archive, change.Fill());
    if (change.IsLast) archive.SetSize(archive.Position());
  }
  entries_ = std::move(entries);
  WriteDirectory(false);
}

// Copies the old archive's bytes from..to as they would lie after the in-place
// part of the edit: past EffectiveEnd there are only the zeros of the padding.
void TkivoBIG::CopyVirtual(const TEditPlan& plan, int64_t from, int64_t to) {
  if (to <= from) return;
  const int64_t oldEnd = std::min(to, plan.EffectiveEnd);
  if (from < oldEnd)
    platform::CopyRange(Archive().GetFile(), tempStream_->GetFile(), from, oldEnd - from);
  WriteZeros(*tempStream_, to - std::max(from, oldEnd));
}

void TkivoBIG::ApplyThroughTemp(const TEditPlan& plan) {
  for (const TEditPlan::TChange& change : plan.Changes)
    if (change.InPlace)
      Log(llStep, Format("In-BIG replacing: %s [space: %lld, size: %lld]",
                         entries_[change.Index].Name.c_str(), static_cast<long long>(change.Space),
                         static_cast<long long>(change.NewSize)));
  CreateTempFile();
  try {
    WriteNewArchive(plan);
  } catch (...) {
    DiscardTempFile();
    throw;
  }
}

void TkivoBIG::WriteNewArchive(const TEditPlan& plan) {
  platform::FileStream& temp = *tempStream_;
  std::vector<TBigEntry> entries = entries_;
  for (const TEditPlan::TChange& change : plan.Changes) entries[change.Index].Size = change.NewSize;
  int64_t addedOffset = plan.PaddedEnd;  // in the old layout; moved below like all others
  for (const TAddedFile& file : plan.Added) {
    const int64_t size = file.Data->Size();
    entries.push_back({UnescapePathChars(file.Name), addedOffset, size});
    addedOffset += AlignUp256(size);
  }

  const int64_t start = AlignUp256(DirectorySizeOf(entries));
  WriteZeros(temp, start);
  const int64_t firstOffset = entries.front().Offset;
  int64_t copyPos = firstOffset;
  std::vector<int64_t> shiftAfter(entries.size(), 0);  // growth of the slot of entry i
  for (const TEditPlan::TChange& change : plan.Changes) {
    const TBigEntry& old = entries_[change.Index];
    CopyVirtual(plan, copyPos, old.Offset);
    if (change.InPlace) {
      CopyWholeStream(*change.Data, temp);
      WriteZeros(temp, change.Fill());
      if (change.IsLast) {
        copyPos = plan.EffectiveEnd;
      } else {
        CopyVirtual(plan, old.Offset + change.NewSize + change.Fill(), old.Offset + change.Space);
        copyPos = old.Offset + change.Space;
      }
      continue;
    }
    const int64_t newSlot = change.NewSize > 0 ? AlignUp256(change.NewSize) : 0;
    Log(llStep, (change.NewSize > 0 ? "Replacing: " : "Deleting: ") + old.Name);
    if (change.Data != nullptr) CopyWholeStream(*change.Data, temp);
    if (change.NewSize > 0) WriteZeros(temp, newSlot - change.NewSize);
    copyPos = change.IsLast ? plan.PaddedEnd : entries_[change.Index + 1].Offset;
    shiftAfter[change.Index] = newSlot - (copyPos - old.Offset);
  }
  CopyVirtual(plan, copyPos, plan.PaddedEnd);

  int64_t shift = start - firstOffset;
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].Offset += shift;
    shift += shiftAfter[i];
  }
  for (const TAddedFile& file : plan.Added) {
    Log(llStep, "Adding: " + file.Name);
    const int64_t size = file.Data->Size();
    CopyWholeStream(*file.Data, temp);
    WriteZeros(temp, AlignUp256(size) - size);
  }
  CheckArchiveSize(temp.Size(), fileName_);
  FinishThroughTemp(std::move(entries));
}

}  // namespace kfs
