// TEventer: the one channel through which every part of kivoFS reports. It
// hands messages to its log event and drives the optional progress window
// library, which it loads at run time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/System.h"

namespace kfs {

struct TPBarSection {
  std::string Codename;  // carried by llSection messages
  std::string Text;      // shown while the section runs
  int32_t Part = 0;      // share of the bar in percent points
};
using TPBarSectionArr = std::vector<TPBarSection>;

// The exports of the progress window library (plain C convention).
extern "C" {
using TSectionProc = void (*)(const char* text, int32_t part, int32_t reserved);
using TProgressProc = void (*)(int32_t position, int32_t total);
using TTitleProc = void (*)(const char* title);
using TVersionProc = void (*)(int32_t major, int32_t minor, int32_t build, const char* status);
using TCloseProc = void (*)();
using TTextProc = void (*)();
}

class TEventer {
 public:
  using TLogEvent = std::function<void(const void* sender, uint8_t level, const std::string& text)>;

  TEventer() = default;
  TEventer(const TEventer&) = delete;
  TEventer& operator=(const TEventer&) = delete;
  // Closes the window and unloads the library.
  ~TEventer();

  // Closes the window and unloads the library now; messages still reach
  // OnLog. The end of a run does this before the log's last lines.
  void ReleaseWindow();

  // Loads the window library (beside the executable first, then by bare name)
  // and binds its exports; WindowShown tells whether all four were found.
  void ShowWindow();
  void Log(const void* sender, uint8_t level, const std::string& text);
  void SetProgress(int32_t position, int32_t total);
  // Gives the whole bar to one section with this text, for an operation that
  // is a single stage ("-compress").
  void StartWholeBarSection(const std::string& text);
  // The text of the configured section of that codename, else fallback.
  std::string SectionText(const std::string& codename, const std::string& fallback) const;

  TLogEvent OnLog;
  TSectionProc SectionProc = nullptr;
  TProgressProc ProgressProc = nullptr;
  TTitleProc TitleProc = nullptr;
  TVersionProc VersionProc = nullptr;
  TCloseProc CloseProc = nullptr;
  // Optional: a text bar on the terminal steps aside while the host writes.
  TTextProc HideTextProc = nullptr;
  TTextProc RestoreTextProc = nullptr;
  bool WindowShown = false;
  TPBarSectionArr Sections;
  std::string Title;

 private:
  platform::DynamicLibrary library_;
};

}  // namespace kfs
