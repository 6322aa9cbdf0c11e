// The entries of the library. The host calls them on its one thread;
// texts are copied at once.
#include <cstdint>
#include <memory>
#include <string>

#include "kfspbar/BarMath.h"
#include "kfspbar/Panel.h"
#include "kfspbar/PanelView.h"

#ifdef _WIN32
// Names and ordinals come from kfspbar.def.
#define KFSPBAR_EXPORT
#define KFSPBAR_SYMBOL(name)
#else
#define KFSPBAR_EXPORT __attribute__((visibility("default")))
// "close" would clash with the C library's close() in C++, so the C++ names
// differ and the symbols carry the exported names.
#define KFSPBAR_SYMBOL(name) __asm__(name)
#endif

namespace kfspbar {
namespace {

struct TLibraryState {
  TBar Bar;
  std::unique_ptr<PanelView> View;
};

TLibraryState g_state;

// The panel is made on the first call, on the host's thread, and starts with
// a fresh bar.
PanelView& Panel() {
  if (!g_state.View) {
    g_state.Bar = TBar();
    g_state.View = CreatePanelView();
  }
  return *g_state.View;
}

}  // namespace
}  // namespace kfspbar

extern "C" {

KFSPBAR_EXPORT void KfsPBarSetSection(const char* text, int32_t part, int32_t /*reserved*/)
    KFSPBAR_SYMBOL("setSection");
KFSPBAR_EXPORT void KfsPBarSetProgress(int32_t position, int32_t total)
    KFSPBAR_SYMBOL("setProgress");
KFSPBAR_EXPORT void KfsPBarSetTitle(const char* title) KFSPBAR_SYMBOL("setTitle");
KFSPBAR_EXPORT void KfsPBarSetVersion(int32_t major, int32_t minor, int32_t build,
                                      const char* status) KFSPBAR_SYMBOL("setVersion");
KFSPBAR_EXPORT void KfsPBarClose() KFSPBAR_SYMBOL("close");
KFSPBAR_EXPORT void KfsPBarHideText() KFSPBAR_SYMBOL("hideText");
KFSPBAR_EXPORT void KfsPBarRestoreText() KFSPBAR_SYMBOL("restoreText");

void KfsPBarSetSection(const char* text, int32_t part, int32_t) {
  using namespace kfspbar;
  const std::string copied(text);
  PanelView& panel = Panel();
  panel.ShowSection(copied, g_state.Bar.StartSection(part));
}

void KfsPBarSetProgress(int32_t position, int32_t total) {
  using namespace kfspbar;
  PanelView& panel = Panel();
  panel.ShowBar(g_state.Bar.Progress(position, total));
}

void KfsPBarSetTitle(const char* title) {
  const std::string copied(title);
  kfspbar::Panel().SetTitle(copied);
}

void KfsPBarSetVersion(int32_t major, int32_t minor, int32_t build, const char* /*status*/) {
  kfspbar::Panel().SetProgramLine(kfspbar::ProgramLine(major, minor, build));
}

// The host writes a line of its own: a text bar steps aside and comes back.
// Neither makes a panel.
void KfsPBarHideText() {
  if (kfspbar::g_state.View) kfspbar::g_state.View->HideText();
}

void KfsPBarRestoreText() {
  if (kfspbar::g_state.View) kfspbar::g_state.View->RestoreText();
}

void KfsPBarClose() {
  kfspbar::g_state.View.reset();
  kfspbar::g_state.Bar = kfspbar::TBar();
}

}  // extern "C"
