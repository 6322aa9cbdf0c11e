// The progress panel as a platform draws it. Every call handles the panel's
// pending window events before it returns: the library has no message loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kfspbar {

class PanelView {
 public:
  virtual ~PanelView() = default;
  // Sets the window title and repaints at once.
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetProgramLine(const std::string& line) = 0;
  // Shows the panel if hidden, sets the section line and the bar, and
  // repaints the whole panel at once.
  virtual void ShowSection(const std::string& text, int32_t barPosition) = 0;
  // Shows the panel if hidden and moves the bar.
  virtual void ShowBar(int32_t barPosition) = 0;
  // A text bar shares the terminal with the host's own output: the host
  // takes it away before it writes a line and has it drawn again after.
  // A window has nothing to do.
  virtual void HideText() {}
  virtual void RestoreText() {}
};

// The panel of this platform, created hidden; the destructor closes it.
std::unique_ptr<PanelView> CreatePanelView();

}  // namespace kfspbar
