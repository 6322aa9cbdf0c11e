/*
 * Draws a one-line text progress bar on standard error and redraws it in place with carriage
 * returns. ShowSection and ShowBar store the section text and position, then call Draw, which
 * writes only when the formatted line differs from the last one written. HideText blanks the line
 * and stops drawing until RestoreText is called. Nothing is drawn when standard error is not a
 * terminal, and the destructor ends a drawn line with a newline.
 */
#include "kfspbar/x11/TerminalPanel.h"

#include <unistd.h>

#include "kfspbar/BarMath.h"
#include "kfspbar/Panel.h"

namespace kfspbar {
namespace {

constexpr int kTextBarWidth = 30;

void WriteToStderr(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return;  // a broken terminal is not the host's problem
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string TextBarLine(int32_t barPosition, const std::string& sectionText) {
  // Integer division rounds down, so the 30 columns fill in proportion to barPosition over
  // kBarMaximum.
  const int filled = barPosition * kTextBarWidth / kBarMaximum;
  std::string percent = std::to_string(barPosition) + "%";
  // Right-aligns the percentage in four characters, for example "7%" becomes "  7%", so the
  // section text stays in one column.
  percent.insert(0, 4 - percent.size(), ' ');
  return "[" + std::string(filled, '#') + std::string(kTextBarWidth - filled, '-') + "] " +
         percent + " " + sectionText;
}

TerminalPanel::TerminalPanel() : toTerminal_(::isatty(STDERR_FILENO) == 1) {}

TerminalPanel::~TerminalPanel() {
  // Without this newline, output after the run would continue on the bar's line.
  if (!shownLine_.empty()) WriteToStderr("\n");
}

void TerminalPanel::ShowSection(const std::string& text, int32_t barPosition) {
  sectionText_ = ShownLabelText(text);
  barPosition_ = barPosition;
  Draw();
}

void TerminalPanel::ShowBar(int32_t barPosition) {
  barPosition_ = barPosition;
  Draw();
}

void TerminalPanel::HideText() {
  if (shownLine_.empty()) return;
  // Spaces overwrite the old line and the final "\r" returns to column 0, so the host's text
  // starts on a clean line.
  WriteToStderr("\r" + std::string(shownLine_.size(), ' ') + "\r");
  shownLine_.clear();
  hidden_ = true;
}

void TerminalPanel::RestoreText() {
  if (!hidden_) return;
  hidden_ = false;
  Draw();
}

// Rewrites the line in place, only when it changed: progress may come once
// per file. While the host writes, nothing is drawn.
void TerminalPanel::Draw() {
  if (!toTerminal_ || hidden_) return;
  const std::string line = TextBarLine(barPosition_, sectionText_);
  if (line == shownLine_) return;
  // When the new line is shorter, spaces cover the leftover characters; for example, an old
  // 45-character line and a new 40-character line give 5 spaces.
  const size_t stale = shownLine_.size() > line.size() ? shownLine_.size() - line.size() : 0;
  WriteToStderr("\r" + line + std::string(stale, ' '));
  shownLine_ = line;
}

}  // namespace kfspbar
