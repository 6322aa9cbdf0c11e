/*
 * Writes sample game file systems to disk for the tests: byte generators give entry contents,
 * WriteArchive packs named entries into one loose archive, and FileSystemBuilder ties them
 * together. The builder's constructor makes the directory and an empty FAT, each Archive call
 * writes one slot's archive file, and Finish must come last, since it mounts the directory with
 * the engine and rebuilds the FAT and the ".bh" files from whatever archives exist by then.
 */
#include "tests/support/FileSystemBuilder.h"

#include <cstring>
#include <memory>

#include "common/Endian.h"
#include "common/StrUtil.h"
#include "engine/kivoFSclass.h"
#include "formats/kivoBIGclass.h"
#include "formats/kivoFATclass.h"
#include "platform/Files.h"

namespace kfs::test {

Bytes SampleBytes(size_t size, uint32_t seed) {
  Bytes bytes(size);
  // The seed only shifts the start state, so each seed gives a different but repeatable stream.
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    // The state steps once every 16 bytes, so each run of 16 bytes is one repeated letter from 'a'
    // to 'h'; these long runs are what makes the output compress well.
    if (i % 16 == 0) state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<uint8_t>('a' + (state >> 16) % 8);
  }
  return bytes;
}

Bytes NoiseBytes(size_t size, uint32_t seed) {
  Bytes bytes(size);
  // Every byte takes a fresh xorshift step and keeps its low 8 bits, so there are no runs to
  // compress.
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& byte : bytes) {  // xorshift32
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state);
  }
  return bytes;
}

Bytes FshFile(const std::string& hash) {
  const std::string text = "image,sample," + hash;
  // Fixed layout: a 24-byte header with one directory entry, an 8-byte block header at offset 24,
  // then the text and its terminating zero. For hash "ab" the text "image,sample,ab" has 15
  // characters, so the file is 24 + 8 + 16 = 48 bytes.
  Bytes bytes(24 + 8 + text.size() + 1, 0);
  std::memcpy(bytes.data(), "SHPI", 4);
  StoreLE32(&bytes[4], static_cast<uint32_t>(bytes.size()));
  StoreLE32(&bytes[8], 1);
  std::memcpy(&bytes[16], "img0", 4);
  StoreLE32(&bytes[20], 24);
  bytes[24] = 0x6F;
  // The stored length counts the terminating zero; that zero is already in place because the
  // buffer starts zeroed.
  StoreLE32(&bytes[28], static_cast<uint32_t>(text.size() + 1));
  std::memcpy(&bytes[32], text.data(), text.size());
  return bytes;
}

void WriteArchive(const std::string& path, const NamedData& entries) {
  TkivoBIG archive(path, "kivo09");
  archive.CreateEmpty();
  archive.WriteDirectory(true);
  // Each TAddedFile holds only a raw pointer into its stream, so the streams are kept alive here
  // until ApplyChanges has read them.
  std::vector<std::unique_ptr<MemoryStream>> streams;
  std::vector<TAddedFile> added;
  for (const auto& [name, data] : entries) {
    streams.push_back(std::make_unique<MemoryStream>(data));
    added.push_back({name, streams.back().get()});
  }
  // With no entries, the archive keeps only the empty directory written above.
  if (!added.empty()) archive.ApplyChanges({}, {}, added);
}

FileSystemBuilder::FileSystemBuilder(std::string dir) : dir_(std::move(dir)) {
  platform::CreateDirectories(dir_);
  TkivoFAT(dir_ + FatFileName, "kivo09").CreateNew();
}

std::string FileSystemBuilder::ArchivePath(int slot) const {
  // dir_ already ends in a separator; slot 3 gives "zdata_03.big".
  return dir_ + Format("zdata_%.2d.big", slot);
}

FileSystemBuilder& FileSystemBuilder::Archive(int slot, const NamedData& entries) {
  WriteArchive(ArchivePath(slot), entries);
  return *this;
}

void FileSystemBuilder::Finish(const TGame& game) {
  TKFS engine(dir_);
  engine.Game = game;
  // Mount has to come before the FAT is rebuilt, and the ".bh" files are made after it, because
  // the engine reads the archives at mount time.
  engine.Mount();
  engine.CreateFat();
  engine.CreateBhFiles();
}

}  // namespace kfs::test
