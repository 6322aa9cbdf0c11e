// Loads the progress window library the way kivoFS does, by its exported
// names, and calls it.
#pragma once

#include <cstdint>
#include <string>

namespace kfspbar::test {

// Path of the library built beside the test programs.
std::string BuiltLibraryPath();

struct TLibraryCalls {
  void (*SetSection)(const char* text, int32_t part, int32_t reserved) = nullptr;
  void (*SetProgress)(int32_t position, int32_t total) = nullptr;
  void (*SetTitle)(const char* title) = nullptr;
  void (*SetVersion)(int32_t major, int32_t minor, int32_t build, const char* status) = nullptr;
  void (*Close)() = nullptr;
  void (*HideText)() = nullptr;
  void (*RestoreText)() = nullptr;
};

// Binds the exports; an empty error text when all were found.
std::string LoadLibraryCalls(TLibraryCalls& calls);

}  // namespace kfspbar::test
