// Layout of a compressed stream, shared by the compressor and the decoder.
//
// Header: flags byte (0x10 when written; bit 0 set means three more header
// bytes follow the size), 0xFB, uncompressed size as 24-bit big-endian.
//
// Commands, told apart by their first byte (D = distance - 1, lit = literal
// bytes 0-3 that follow the command bytes, before the match is copied):
//   0x00-0x7F short   0DDLLLll DDDDDDDD                    len 3-10,  dist 1-1024
//   0x80-0xBF medium  10LLLLLL llDDDDDD DDDDDDDD           len 4-67,  dist 1-16384
//   0xC0-0xDF long    110DLLll DDDDDDDD DDDDDDDD LLLLLLLL  len 5-1028, dist 1-131072
//   0xE0-0xFB literal run of (byte - 0xDF) * 4 bytes: 4-112
//   0xFC-0xFF end, (byte - 0xFC) literal bytes follow
#pragma once

#include <cstddef>
#include <cstdint>

namespace kfs::compr {

constexpr uint8_t kFlagsWritten = 0x10;
constexpr uint8_t kFlagExtraHeader = 0x01;
constexpr uint8_t kMagic = 0xFB;
constexpr uint16_t kSignatureLE = 0xFB10;  // the bytes 0x10 0xFB read little-endian
constexpr size_t kHeaderSize = 5;
constexpr size_t kExtraHeaderSize = 3;
constexpr size_t kSizeFieldOffset = 2;

constexpr uint8_t kFirstMedium = 0x80;
constexpr uint8_t kFirstLong = 0xC0;
constexpr uint8_t kFirstLiteralRun = 0xE0;
constexpr uint8_t kFirstEnd = 0xFC;

constexpr size_t kShortMaxLength = 10;
constexpr size_t kShortMaxDistance = 1024;
constexpr size_t kMediumMaxLength = 67;
constexpr size_t kMediumMaxDistance = 16384;
constexpr size_t kLongMaxLength = 1028;
constexpr size_t kLongMaxDistance = 131072;

constexpr size_t kShortMinLength = 3;
constexpr size_t kMediumMinLength = 4;
constexpr size_t kLongMinLength = 5;

constexpr size_t kMaxMatchLiterals = 3;
constexpr size_t kLiteralRunUnit = 4;
constexpr size_t kMaxLiteralRunUnits = 28;  // 112 bytes
constexpr size_t kMaxLiteralRun = kLiteralRunUnit * kMaxLiteralRunUnits;

// Raises DataError for inputs the 24-bit size field cannot describe.
void CheckCompressible(uint64_t size);

}  // namespace kfs::compr
