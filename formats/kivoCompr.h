// The games' LZ77 codec: compressed streams start with the bytes 0x10 0xFB and
// a 24-bit big-endian uncompressed size, followed by literal runs and matches.
//
// The buffer codec (kivoCompr.cpp, kivoComprDecode.cpp) depends on nothing but
// the standard library; the stream and file operations (kivoComprFiles.cpp)
// add common/Stream and the platform layer.
//
// Every damaged or unsupported input raises DataError with a short text that
// names the problem; the caller adds the file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kfs {

class Stream;
class MemoryStream;
class WorkerPool;
namespace compr {
class MatchTables;
}

// The largest size the 24-bit size field can hold.
constexpr size_t kMaxUncompressedSize = 0xFFFFFF;

// Worst-case compressed size of n bytes (all literals): 6 + n + ceil(n / 112).
size_t MaxCompressedSize(size_t n);

// Compresses sourceLength bytes into target, which must hold
// MaxCompressedSize(sourceLength) bytes; returns the number of bytes written.
// The output depends on the input only. Raises DataError when sourceLength
// exceeds kMaxUncompressedSize.
size_t CompressBuffer(const uint8_t* source, size_t sourceLength, uint8_t* target);
std::vector<uint8_t> CompressBuffer(const std::vector<uint8_t>& source);

// Told how many more input bytes have been compressed; the counts of one
// call add up to its input size. It may be called from several threads at
// once (see kivoComprSegments.h), so it must be cheap and thread-safe.
using CompressProgress = std::function<void(size_t bytes)>;

// The compressor's match tables (about 6 MiB), kept from one call to the
// next: after the first call nothing is allocated or cleared, which matters
// for many small inputs. The output is the same as CompressBuffer's. One
// context serves one thread at a time.
class CompressContext {
 public:
  CompressContext();
  ~CompressContext();
  CompressContext(CompressContext&&) noexcept;
  CompressContext& operator=(CompressContext&&) noexcept;

  // As CompressBuffer; onBytes, when set, hears of the progress.
  size_t Compress(const uint8_t* source, size_t sourceLength, uint8_t* target,
                  const CompressProgress& onBytes = {});

  compr::MatchTables& Tables() { return *tables_; }

 private:
  std::unique_ptr<compr::MatchTables> tables_;
};

// Decodes one compressed stream; the result has exactly the size declared in
// its header. Never reads past sourceLength, never writes past the declared
// size and never copies from before the start of the output: a stream that
// would make it do so, or that ends before the declared size is produced,
// raises DataError. Bytes after the end command are ignored.
std::vector<uint8_t> DecompressBuffer(const uint8_t* source, size_t sourceLength);
std::vector<uint8_t> DecompressBuffer(const std::vector<uint8_t>& source);
// The same into target, resized to the declared size; its storage is reused,
// which spares a large allocation when one buffer serves many streams. Its
// content is unspecified after a DataError.
void DecompressBuffer(const uint8_t* source, size_t sourceLength, std::vector<uint8_t>& target);

// True when data starts with 0x10 0xFB (the only flags byte the recognisers
// accept, although the decoder also takes 0x11 0xFB).
bool HasCompressedSignature(const uint8_t* data, size_t size);

// The uncompressed size from the header when data is a compressed stream with
// a complete size field (0x10 0xFB and at least five bytes), else nothing.
std::optional<uint32_t> DeclaredUncompressedSize(const uint8_t* data, size_t size);

// True when the file's first two bytes are 0x10 0xFB. Others may read and
// write the file meanwhile. A missing file raises KfsError.
bool IsCompressedFile(const std::string& fileName);

// Rewrite a file compressed or decompressed. They do nothing when the file is
// missing or already in the wanted state. The new content is written to a
// temporary file that replaces the old one, so any failure (DataError for
// damaged data or a file of more than kMaxUncompressedSize bytes, OpenError
// when the file cannot be opened or another program holds it, KfsError for
// the disk) leaves the file as it was.
// CompressFile and CompressStream may share a large file's compression with
// helper threads and report the bytes compressed (see kivoComprSegments.h).
void CompressFile(const std::string& fileName, WorkerPool* helpers = nullptr,
                  const CompressProgress& onBytes = {});
void DecompressFile(const std::string& fileName);

// Compresses the whole content of the stream in place, whatever it holds; a
// null stream is ignored. Leaves the position at the new end.
void CompressStream(Stream* stream, WorkerPool* helpers = nullptr,
                    const CompressProgress& onBytes = {});

// Decodes the whole content of the stream in place (check it first with
// IsCompressedStream). Leaves the position at 0. On DataError the stream is
// unchanged.
void DecompressStream(Stream& stream);

// When the data at source's position is compressed, decodes it into target
// (replacing target's content, position 0) and returns true; otherwise leaves
// target alone and returns false. Source's position is restored either way,
// also when DataError is raised.
bool DecompressStreamTo(Stream& source, MemoryStream& target);

// True when the next two bytes are 0x10 0xFB; the position does not move.
bool IsCompressedStream(Stream& stream);

}  // namespace kfs
