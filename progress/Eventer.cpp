/*
 * Loads the progress window library from the platform's candidates, binds its exports, and then
 * routes each message. Section messages switch the window's section, and all other messages go to
 * OnLog. Progress calls reach the window only after ShowWindow has bound all four required
 * exports.
 */
#include "progress/Eventer.h"

#include "common/kivoFStypes.h"

namespace kfs {
namespace {

template <typename Proc>
Proc Bind(const platform::DynamicLibrary& library, const char* name) {
  // Symbol gives null for a missing export or an unloaded library, so any bound pointer may be
  // null.
  return reinterpret_cast<Proc>(library.Symbol(name));
}

}  // namespace

TEventer::~TEventer() {
  ReleaseWindow();
}

void TEventer::ReleaseWindow() {
  // close is called only while the library is still loaded. Every pointer is cleared afterwards
  // because each one pointed into the unloaded module.
  if (library_.IsLoaded() && CloseProc) CloseProc();
  library_.Unload();
  SectionProc = nullptr;
  ProgressProc = nullptr;
  TitleProc = nullptr;
  VersionProc = nullptr;
  CloseProc = nullptr;
  WindowShown = false;
}

void TEventer::ShowWindow() {
  // Loading again lets go of what was loaded before: no entry may outlive it.
  ReleaseWindow();
  bool loaded = false;
  for (const std::string& candidate : platform::ProgressLibraryCandidates())
    if ((loaded = library_.Load(candidate))) break;
  if (loaded) {
    SectionProc = Bind<TSectionProc>(library_, "setSection");
    ProgressProc = Bind<TProgressProc>(library_, "setProgress");
    TitleProc = Bind<TTitleProc>(library_, "setTitle");
    VersionProc = Bind<TVersionProc>(library_, "setVersion");
    CloseProc = Bind<TCloseProc>(library_, "close");
  }
  // CloseProc is not required for the window to count as shown.
  WindowShown = SectionProc && ProgressProc && TitleProc && VersionProc;
  if (WindowShown) TitleProc(Title.c_str());
}

void TEventer::Log(const void* sender, uint8_t level, const std::string& text) {
  // While the window is shown, section messages stop here and never reach OnLog. Every configured
  // section with that codename is shown, not just the first one.
  if (level == llSection && WindowShown) {
    for (const TPBarSection& section : Sections) {
      if (section.Codename != text) continue;
      TitleProc(Title.c_str());
      SectionProc(section.Text.c_str(), section.Part, 0);
    }
    return;
  }
  if (OnLog) OnLog(sender, level, text);
}

void TEventer::SetProgress(int32_t position, int32_t total) {
  // Without the window, progress is dropped.
  if (WindowShown) ProgressProc(position, total);
}

}  // namespace kfs
