// The panel without a display: a one-line text bar on standard error when
// that is a terminal, nothing otherwise.
#pragma once

#include <string>

#include "kfspbar/PanelView.h"

namespace kfspbar {

// "[#####-----...]  42% Reading files..."
std::string TextBarLine(int32_t barPosition, const std::string& sectionText);

class TerminalPanel final : public PanelView {
 public:
  TerminalPanel();
  ~TerminalPanel() override;

  void SetTitle(const std::string&) override {}
  void SetProgramLine(const std::string&) override {}
  void ShowSection(const std::string& text, int32_t barPosition) override;
  void ShowBar(int32_t barPosition) override;
  void HideText() override;
  void RestoreText() override;

 private:
  void Draw();

  bool toTerminal_;
  std::string sectionText_;
  int32_t barPosition_ = 0;
  std::string shownLine_;
  bool hidden_ = false;  // taken away for the host's output
};

}  // namespace kfspbar
