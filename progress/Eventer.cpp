#include "progress/Eventer.h"

#include "common/kivoFStypes.h"

namespace kfs {
namespace {

template <typename Proc>
Proc Bind(const platform::DynamicLibrary& library, const char* name) {
  return reinterpret_cast<Proc>(library.Symbol(name));
}

}  // namespace

TEventer::~TEventer() {
  ReleaseWindow();
}

void TEventer::ReleaseWindow() {
  if (library_.IsLoaded() && CloseProc) CloseProc();
  library_.Unload();
  SectionProc = nullptr;
  ProgressProc = nullptr;
  TitleProc = nullptr;
  VersionProc = nullptr;
  CloseProc = nullptr;
  HideTextProc = nullptr;
  RestoreTextProc = nullptr;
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
    HideTextProc = Bind<TTextProc>(library_, "hideText");
    RestoreTextProc = Bind<TTextProc>(library_, "restoreText");
  }
  WindowShown = SectionProc && ProgressProc && TitleProc && VersionProc;
  if (WindowShown) TitleProc(Title.c_str());
}

void TEventer::Log(const void* sender, uint8_t level, const std::string& text) {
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
  if (WindowShown) ProgressProc(position, total);
}

void TEventer::StartWholeBarSection(const std::string& text) {
  if (!WindowShown) return;
  TitleProc(Title.c_str());
  SectionProc(text.c_str(), 100, 0);
}

std::string TEventer::SectionText(const std::string& codename, const std::string& fallback) const {
  for (const TPBarSection& section : Sections)
    if (section.Codename == codename) return section.Text;
  return fallback;
}

}  // namespace kfs
