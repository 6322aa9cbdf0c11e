// Whole-stream and whole-file use of the codec. Everything is read and
// transformed in memory before anything is written, so a damaged stream or an
// oversized file changes nothing.
#include <algorithm>

#include "common/Error.h"
#include "common/Stream.h"
#include "formats/kivoCompr.h"
#include "formats/kivoComprFormat.h"
#include "formats/kivoComprSegments.h"
#include "platform/FileStream.h"
#include "platform/Files.h"

namespace kfs {
namespace {

using platform::Access;
using platform::File;
using platform::FileStream;
using platform::Share;

// The compressed stream at the position, header included. The format stores
// no compressed length, so take what is left, but no more than a stream of
// the declared size can need: the stream may sit inside a much larger file.
// The position ends after the bytes taken.
std::vector<uint8_t> ReadCompressedInput(Stream& stream) {
  const int64_t start = stream.Position();
  uint8_t header[compr::kHeaderSize];
  const size_t headerSize = stream.Read(header, sizeof header);
  stream.Seek(start);
  const std::optional<uint32_t> declared = DeclaredUncompressedSize(header, headerSize);
  const size_t longest =
      declared ? MaxCompressedSize(*declared) + compr::kExtraHeaderSize : headerSize;
  const auto remaining = static_cast<uint64_t>(std::max<int64_t>(0, stream.Size() - start));
  std::vector<uint8_t> input(static_cast<size_t>(std::min<uint64_t>(remaining, longest)));
  input.resize(stream.Read(input.data(), input.size()));
  return input;
}

// Puts bytes in the place of the stream's whole content; the position ends
// at the new end.
void ReplaceContent(Stream& stream, const std::vector<uint8_t>& bytes) {
  stream.Seek(0);
  stream.Write(bytes);
  stream.SetSize(static_cast<int64_t>(bytes.size()));
}

// Opens a file to be rewritten, denying writes to others while it is read.
// Raises OpenError when it cannot.
FileStream OpenToRewrite(const std::string& fileName) {
  try {
    return FileStream(File::Open(fileName, Access::Read, Share::kDenyWrite));
  } catch (const KfsError& error) {
    throw OpenError(error.what());
  }
}

void ReplaceFileContent(const std::string& fileName, const std::vector<uint8_t>& bytes) {
  platform::ClearReadOnly(fileName);
  platform::WriteFileAtomically(fileName, bytes.data(), bytes.size());
}

}  // namespace

bool IsCompressedStream(Stream& stream) {
  const int64_t position = stream.Position();
  uint8_t signature[2];
  const size_t got = stream.Read(signature, sizeof signature);
  stream.Seek(position);
  return HasCompressedSignature(signature, got);
}

bool DecompressStreamTo(Stream& source, MemoryStream& target) {
  if (!IsCompressedStream(source)) return false;
  const int64_t position = source.Position();
  std::vector<uint8_t> input;
  try {
    input = ReadCompressedInput(source);
  } catch (...) {
    source.Seek(position);
    throw;
  }
  source.Seek(position);
  target.Data() = DecompressBuffer(input);
  target.Seek(0);
  return true;
}

void CompressStream(Stream* stream, WorkerPool* helpers, const CompressProgress& onBytes) {
  if (stream == nullptr) return;
  compr::CheckCompressible(static_cast<uint64_t>(stream->Size()));  // before reading it all
  ReplaceContent(*stream, CompressBuffer(stream->ReadAll(), helpers, onBytes));
}

void DecompressStream(Stream& stream) {
  ReplaceContent(stream, DecompressBuffer(stream.ReadAll()));
  stream.Seek(0);
}

bool IsCompressedFile(const std::string& fileName) {
  FileStream file(File::Open(fileName, Access::Read, Share::kReadWrite));
  return IsCompressedStream(file);
}

void CompressFile(const std::string& fileName, WorkerPool* helpers,
                  const CompressProgress& onBytes) {
  if (!platform::FileExists(fileName)) return;
  std::vector<uint8_t> content;
  {
    FileStream file = OpenToRewrite(fileName);
    if (IsCompressedStream(file)) return;
    compr::CheckCompressible(static_cast<uint64_t>(file.Size()));  // before reading it all
    content = file.ReadAll();
  }
  ReplaceFileContent(fileName, CompressBuffer(content, helpers, onBytes));
}

void DecompressFile(const std::string& fileName) {
  if (!platform::FileExists(fileName)) return;
  std::vector<uint8_t> input;
  {
    FileStream file = OpenToRewrite(fileName);
    if (!IsCompressedStream(file)) return;
    input = ReadCompressedInput(file);
  }
  ReplaceFileContent(fileName, DecompressBuffer(input));
}

}  // namespace kfs
