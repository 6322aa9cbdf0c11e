// The fuzz input as a file, for the targets whose code reads a path. Each
// process has a file of its own, so that parallel fuzzing jobs do not meet.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

// The path written, or an empty string when the file cannot be written.
inline std::string WriteInputFile(const char* stem, const char* extension, const uint8_t* data,
                                  size_t size) {
  const std::string path = std::string("/tmp/") + stem + "_" + std::to_string(getpid()) + extension;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return std::string();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  return path;
}

}  // namespace fuzz
