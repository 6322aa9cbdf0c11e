// A private X server for window tests: Xvfb on a free display, started and
// stopped by the test program.
#pragma once

#include <sys/types.h>

#include <string>

namespace kfspbar::test {

class XvfbServer {
 public:
  XvfbServer() = default;
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  ~XvfbServer() { Stop(); }

  // Starts Xvfb with one screen of the given size and 24-bit colour; false
  // when Xvfb is not installed or does not come up within a few seconds.
  bool Start(int width, int height);
  void Stop();
  // ":N", valid after Start.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace kfspbar::test
