// Fuzzes configuration documents: parsing and merging into games,
// variables and progress settings, twice in a row as later documents do.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/KFSscnparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setenv("KIVOFS_REGISTRY", "/nonexistent/kivofs-fuzz-registry", 1);
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  kfs::TEventer eventer;
  kfs::scnparser parser;
  parser.Eventer = &eventer;
  parser.LoadConfigDocument(parser.InternalConfig);
  parser.LoadConfigDocument(document);
  parser.LoadConfigDocument(document);
  parser.GetCurrentGame();
  return 0;
}
