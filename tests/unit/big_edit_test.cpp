// Editing BIG archives: in-place replacement, the rewrite through a temporary
// file beside the archive, Rebuild, and what a failed edit leaves behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/Error.h"
#include "common/Stream.h"
#include "common/kivoFStypes.h"
#include "formats/kivoBIGclass.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"
#include "tests/unit/ArchiveFixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kfs {
namespace {

using test::BuildArchive;
using test::Filled;

// Says it holds size bytes but breaks off while it is read.
class BrokenStream final : public Stream {
 public:
  explicit BrokenStream(int64_t size) : size_(size) {}
  // Read always throws KfsError, while Size reports whatever was given, so the stream fails only
  // once data is copied from it.
  size_t Read(void*, size_t) override { throw KfsError("read failed"); }
  void Write(const void*, size_t) override {}
  int64_t Position() const override { return 0; }
  void Seek(int64_t) override {}
  int64_t Size() const override { return size_; }
  void SetSize(int64_t) override {}

 private:
  int64_t size_;
};

class BigEditTest : public ::testing::Test {
 protected:
  // a: 300 bytes in a 512-byte slot at 256; b: 100 at 768; c: 50 at 1024; 1280 bytes.
  void SetUp() override {
    path_ = dir_.File("a.big");
    ReplaceArchive(
        BuildArchive({{"a", Filled(300, 1)}, {"b", Filled(100, 2)}, {"c", Filled(50, 3)}}));
  }
  // The archive is held open against writers, so it is closed first.
  void ReplaceArchive(const std::vector<uint8_t>& bytes) {
    archive_.reset();
    test::WriteBytes(path_, bytes);
    Reopen();
  }
  void Reopen() {
    // The old object is destroyed first because an archive held open blocks a second TkivoBIG on
    // the same file.
    archive_.reset();
    archive_ = std::make_unique<TkivoBIG>(path_, "kivo09");
    archive_->Eventer = &log_.Eventer;
    archive_->Open();
  }
  std::vector<int64_t> Offsets() const {
    std::vector<int64_t> offsets;
    for (const auto& entry : archive_->Entries()) offsets.push_back(entry.Offset);
    return offsets;
  }
  std::vector<uint8_t> Extract(const std::string& name) {
    // Each call overwrites out.bin in the scratch directory with the stored bytes, which is why
    // Files() lists out.bin after extractions.
    archive_->ExtractEntry(archive_->FindEntry(name), dir_.Path().string(), false, "out.bin");
    return test::ReadBytes(dir_.File("out.bin"));
  }
  std::vector<std::string> Files() const {
    // The sorted names of everything in the scratch directory, used to check that no temporary
    // file is left behind.
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir_.Path()))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // One change: data replaces the entry at index, and nullptr deletes it.
  void Replace(int32_t index, Stream* data) { archive_->ApplyChanges({index}, {data}, {}); }

  test::TempDir dir_;
  test::LogCatcher log_;
  std::string path_;
  std::unique_ptr<TkivoBIG> archive_;
};

TEST_F(BigEditTest, AReplacementThatFitsIsWrittenInItsSlot) {
  const auto before = test::ReadBytes(path_);
  MemoryStream data(Filled(400, 9));
  Replace(0, &data);
  // 400 bytes fit the 512-byte slot of a (256 to 768), so they are written in place.
  EXPECT_EQ(log_.Texts(llStep),
            std::vector<std::string>{"In-BIG replacing: a [space: 512, size: 400]"});
  const auto after = test::ReadBytes(path_);
  ASSERT_EQ(after.size(), before.size());
  // The rest of the slot, 656 to 768, is cleared, and everything from b on is untouched.
  EXPECT_TRUE(
      std::all_of(after.begin() + 656, after.begin() + 768, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(after.begin() + 768, after.end(), before.begin() + 768));
  Reopen();
  EXPECT_EQ(Offsets(), (std::vector<int64_t>{256, 768, 1024}));
  EXPECT_EQ(Extract("a"), Filled(400, 9));
}

TEST_F(BigEditTest, AReplacementThatDoesNotFitRewritesTheArchive) {
  MemoryStream data(Filled(513, 9));
  // 513 bytes exceed the 512-byte slot, so the archive is rewritten through a temporary file.
  Replace(0, &data);
  EXPECT_EQ(log_.Texts(llStep),
            (std::vector<std::string>{"Creating temporary file for " + path_, "Replacing: a"}));
  // a now needs 768 bytes (513 rounded up), which pushes b to 1024 and c to 1280. c's 50 bytes end
  // the file at 1536.
  EXPECT_EQ(Offsets(), (std::vector<int64_t>{256, 1024, 1280}));
  EXPECT_EQ(std::filesystem::file_size(path_), 1536u);
  Reopen();
  EXPECT_EQ(Extract("a"), Filled(513, 9));
  EXPECT_EQ(Extract("b"), Filled(100, 2));
  EXPECT_EQ(Extract("c"), Filled(50, 3));
  // Only the archive and the extraction target remain, so the temporary file was removed.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.big", "out.bin"}));
}

TEST_F(BigEditTest, TheLastEntryGrowsInPlace) {
  MemoryStream data(Filled(600, 9));
  Replace(2, &data);
  // Nothing follows c, so its space is the new size rounded up, 768. The file grows to 1024 + 768
  // = 1792 without a rewrite.
  EXPECT_EQ(log_.Texts(llStep),
            std::vector<std::string>{"In-BIG replacing: c [space: 768, size: 600]"});
  EXPECT_EQ(std::filesystem::file_size(path_), 1024u + 768u);
  Reopen();
  EXPECT_EQ(Extract("c"), Filled(600, 9));
}

TEST_F(BigEditTest, DeletingTheMiddleEntryMovesTheRestDown) {
  // c moves down from 1024 into b's old slot at 768.
  Replace(1, nullptr);
  EXPECT_EQ(log_.Texts(llStep).back(), "Deleting: b");
  Reopen();
  ASSERT_EQ(archive_->Count(), 2u);
  EXPECT_EQ(Offsets(), (std::vector<int64_t>{256, 768}));
  EXPECT_EQ(archive_->FindEntry("b"), -1);
  EXPECT_EQ(Extract("c"), Filled(50, 3));
}

TEST_F(BigEditTest, FilesAreAddedToANewArchiveUnderTheirUnescapedNames) {
  const std::string path = dir_.File("new.big");
  TkivoBIG archive(path, "kivo09");
  archive.CreateEmpty();
  archive.WriteDirectory(true);
  MemoryStream data(Filled(10, 4));
  // The added name is given escaped and stored unescaped. Its 10 bytes take one 256-byte slot
  // after the 256-byte header, 512 bytes in all.
  archive.ApplyChanges({}, {}, {{"data[slash]y.bin", &data}});
  EXPECT_EQ(std::filesystem::file_size(path), 512u);
  ASSERT_EQ(archive.Count(), 1u);
  EXPECT_EQ(archive.Entries()[0].Name, "data/y.bin");
  EXPECT_EQ(archive.Entries()[0].Offset, 256);
  EXPECT_EQ(archive.FindEntry("data/y.bin"), 0);
}

// A change that fits keeps its slot even when the archive is rewritten for
// the others, and an added file lands behind the last slot.
TEST_F(BigEditTest, MixedChangesAreAppliedInOnePass) {
  MemoryStream small(Filled(400, 7)), large(Filled(1000, 8)), added(Filled(20, 9));
  // Indices and streams pair by position, so b gets 1000 bytes and a gets 400. The indices need
  // not be in order.
  archive_->ApplyChanges({1, 0}, {&large, &small}, {{"d", &added}});
  // a's in-place write is logged first, before the rewrite that b's growth needs. c is carried
  // along without a message, and d is added last.
  EXPECT_EQ(log_.Texts(llStep),
            (std::vector<std::string>{"In-BIG replacing: a [space: 512, size: 400]",
                                      "Creating temporary file for " + path_, "Replacing: b",
                                      "Adding: d"}));
  // b's 1000 bytes take 1024 bytes from 768, which moves c to 1792 and d behind it to 2048. d's 20
  // bytes end the file at 2304.
  EXPECT_EQ(Offsets(), (std::vector<int64_t>{256, 768, 1792, 2048}));
  EXPECT_EQ(std::filesystem::file_size(path_), 2304u);
  Reopen();
  EXPECT_EQ(Extract("a"), Filled(400, 7));
  EXPECT_EQ(Extract("b"), Filled(1000, 8));
  EXPECT_EQ(Extract("c"), Filled(50, 3));
  EXPECT_EQ(Extract("d"), Filled(20, 9));
}

TEST_F(BigEditTest, AFailedRewriteLeavesTheArchiveAsItWas) {
  const auto before = test::ReadBytes(path_);
  MemoryStream fits(Filled(10, 5));
  BrokenStream broken(5000);
  // The fitting replacement of a is not kept either: the file is byte for byte as before, no
  // temporary file stays, and the object still reads the old a.
  EXPECT_THROW(archive_->ApplyChanges({0}, {&fits}, {{"new", &broken}}), KfsError);
  EXPECT_EQ(test::ReadBytes(path_), before);
  EXPECT_EQ(Files(), std::vector<std::string>{"a.big"});
  EXPECT_EQ(archive_->Count(), 3u);
  EXPECT_EQ(Extract("a"), Filled(300, 1));
}

#ifdef _WIN32
// Windows cannot put a file in the place of one that another handle holds
// without FILE_SHARE_DELETE. The swap fails; the archive is opened again as
// it was, stays usable, and the temporary file is gone.
TEST_F(BigEditTest, ASwapThatWindowsRefusesLeavesTheArchiveOpenAndAsItWas) {
  const auto before = test::ReadBytes(path_);
  // The handle shares reading and writing but not deletion, which the swap needs.
  HANDLE reader = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  MemoryStream data(Filled(2000, 9));
  EXPECT_THROW(Replace(0, &data), KfsError);  // does not fit: a rewrite
  CloseHandle(reader);
  EXPECT_EQ(test::ReadBytes(path_), before);
  EXPECT_EQ(Files(), std::vector<std::string>{"a.big"});
  // TempName is empty once the failed swap has been cleaned up.
  EXPECT_EQ(archive_->TempName(), "");
  ASSERT_EQ(archive_->Count(), 3u);
  EXPECT_EQ(Extract("a"), Filled(300, 1));
  // A later in-place replacement still works on the reopened archive.
  MemoryStream fits(Filled(10, 4));
  Replace(1, &fits);
  EXPECT_EQ(Extract("b"), Filled(10, 4));
}
#endif

TEST_F(BigEditTest, BadRequestsAndDisorderedArchivesAreRefusedBeforeAnythingIsWritten) {
  MemoryStream data(Filled(10, 5));
  // A repeated index, an index past the last entry, and more indices than streams are each refused
  // with KfsError.
  EXPECT_THROW(archive_->ApplyChanges({0, 0}, {&data, &data}, {}), KfsError);
  EXPECT_THROW(archive_->ApplyChanges({3}, {&data}, {}), KfsError);
  EXPECT_THROW(archive_->ApplyChanges({0}, {}, {}), KfsError);

  auto bytes = BuildArchive({{"a", Filled(300, 1)}, {"b", Filled(100, 2)}, {"c", Filled(50, 3)}});
  // Sets the offset field of b's record (16 + 10) to 100, inside the directory block and before
  // a's data.
  StoreBE32(&bytes[16 + 10], 100);  // b's data said to lie before a's
  ReplaceArchive(bytes);
  // Even a deletion is refused with DataError on such an archive, and both the file and the
  // directory stay untouched.
  EXPECT_THROW(archive_->ApplyChanges({2}, {nullptr}, {}), DataError);
  EXPECT_EQ(test::ReadBytes(path_), bytes);
  EXPECT_EQ(Files(), std::vector<std::string>{"a.big"});
}

TEST_F(BigEditTest, ATemporaryFileHeldByAnotherRunIsPassedOver) {
  const std::string held = dir_.File("~tmp");
  test::WriteBytes(held, {1, 2, 3});
  // With ~tmp held and writing to it denied, the rewrite for the deletion picks another temporary
  // name, and the held file keeps its bytes.
  platform::File holder =
      platform::File::Open(held, platform::Access::ReadWrite, platform::Share::kDenyWrite);
  Replace(1, nullptr);
  EXPECT_EQ(test::ReadBytes(held), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.big", "~tmp"}));
  EXPECT_EQ(archive_->Count(), 2u);
}

TEST_F(BigEditTest, TheRewrittenArchiveStaysLockedAgainstOtherRuns) {
  // 2000 bytes force a rewrite, and the file swapped into place must still be held by this object.
  MemoryStream data(Filled(2000, 9));
  Replace(0, &data);
  TkivoBIG other(path_, "kivo09");
  EXPECT_THROW(other.Open(), KfsError);
}

TEST_F(BigEditTest, RebuildClosesGapsAndKeepsEveryEntry) {
  std::vector<uint8_t> bytes(4000, 0xEE);
  // A hand-made BIG4 archive with 10-byte records (offset, size, one-letter name, terminator), its
  // data spread over 0xEE filler.
  const uint8_t head[] = {'B', 'I', 'G', '4', 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 16 + 30};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  const std::vector<std::pair<uint32_t, uint32_t>> layout = {{1024, 300}, {2000, 0}, {3000, 10}};
  for (size_t i = 0; i < 3; ++i) {
    uint8_t* record = &bytes[16 + i * 10];
    StoreBE32(record, layout[i].first);
    StoreBE32(record + 4, layout[i].second);
    record[8] = static_cast<uint8_t>('x' + i);
    record[9] = 0;
  }
  std::copy_n(Filled(300, 1).begin(), 300, bytes.begin() + 1024);
  std::copy_n(Filled(10, 2).begin(), 10, bytes.begin() + 3000);
  ReplaceArchive(bytes);
  archive_->Rebuild();
  // Rebuild packs the data from 256 on. x's 300 bytes take 256 to 768, the empty y takes no space,
  // and z follows at 768 and ends the file at 1024.
  EXPECT_EQ(Offsets(), (std::vector<int64_t>{256, 768, 768}));
  EXPECT_EQ(std::filesystem::file_size(path_), 1024u);
  // The magic read from the archive is written back.
  EXPECT_EQ(archive_->Header().Magic, "BIG4");
  Reopen();
  EXPECT_EQ(Extract("x"), Filled(300, 1));
  EXPECT_TRUE(Extract("y").empty());
  EXPECT_EQ(Extract("z"), Filled(10, 2));
}

}  // namespace
}  // namespace kfs
