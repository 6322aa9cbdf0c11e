// Fuzzes the reader of Wine's registry files: the key index, escapes,
// continued lines and the decoding of string values, for a few keys that
// the seeds hold and for the key named by the input's first line.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "platform/posix/WineRegistryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kfs::platform::wine::RegistryFile file(std::make_unique<std::istringstream>(text));
  const std::string firstKey = text.substr(0, text.find('\n'));
  for (const std::string& key : {std::string("Software\\KIVO Sports\\KIVO 09"),
                                 std::string("Software\\Wow6432Node\\KIVO Sports\\KIVO 09"),
                                 std::string("A"), firstKey})
    for (const char* name : {"Install Dir", "", "v"}) file.FindString(key, name);
  return 0;
}
