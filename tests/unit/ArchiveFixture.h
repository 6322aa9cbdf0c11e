// Small BIG archives built in memory for the format tests, and a log catcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Endian.h"
#include "progress/Eventer.h"

namespace kfs::test {

struct FixtureEntry {
  std::string Name;
  std::vector<uint8_t> Data;
};

inline int64_t Align256(int64_t x) {
  return (x + 255) / 256 * 256;
}

// An archive laid out as kivoFS writes it: data from the directory length
// rounded up to 256 on, each slot rounded up to 256, zero gaps.
inline std::vector<uint8_t> BuildArchive(const std::vector<FixtureEntry>& entries,
                                         const char* magic = "BIGF") {
  int64_t headerLength = 16;
  for (const auto& e : entries) headerLength += static_cast<int64_t>(e.Name.size()) + 9;
  std::vector<uint8_t> bytes(static_cast<size_t>(Align256(headerLength)));
  size_t pos = 16;
  for (const auto& e : entries) {
    const auto offset = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), e.Data.begin(), e.Data.end());
    bytes.resize(static_cast<size_t>(Align256(static_cast<int64_t>(bytes.size()))));
    StoreBE32(&bytes[pos], offset);
    StoreBE32(&bytes[pos + 4], static_cast<uint32_t>(e.Data.size()));
    std::copy(e.Name.begin(), e.Name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos + 8));
    pos += e.Name.size() + 9;
  }
  std::copy(magic, magic + 4, bytes.begin());
  StoreLE32(&bytes[4], static_cast<uint32_t>(bytes.size()));
  StoreBE32(&bytes[8], static_cast<uint32_t>(entries.size()));
  StoreBE32(&bytes[12], static_cast<uint32_t>(headerLength));
  return bytes;
}

inline std::vector<uint8_t> Filled(size_t size, uint8_t seed) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(seed + i * 7);
  return data;
}

// Collects what a format object logs.
struct LogCatcher {
  struct Line {
    uint8_t Level;
    std::string Text;
  };
  TEventer Eventer;
  std::vector<Line> Lines;

  LogCatcher() {
    Eventer.OnLog = [this](const void*, uint8_t level, const std::string& text) {
      Lines.push_back({level, text});
    };
  }
  std::vector<std::string> Texts(uint8_t level) const {
    std::vector<std::string> texts;
    for (const auto& line : Lines)
      if (line.Level == level) texts.push_back(line.Text);
    return texts;
  }
};

}  // namespace kfs::test
