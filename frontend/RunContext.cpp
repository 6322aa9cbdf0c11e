/*
 * Gives a run's context its words by position, expands and normalizes path words through the
 * interpreter, and sends log lines and the fatal stop to the run's reporter.
 */
#include "frontend/RunContext.h"

#include "common/kivoFStypes.h"
#include "platform/Paths.h"

namespace kfs {

std::string RunContext::Arg(size_t n) const {
  // Words count from 1, so Arg(1) is Words[0]; an n of 0 or past the end gives "" instead of
  // failing.
  return n >= 1 && n <= Line.Words.size() ? Line.Words[n - 1] : std::string();
}

std::string RunContext::PreparedFile(size_t n) const {
  return NormalizePath(Parser->ExpandVariables(Arg(n)), false);
}

std::string RunContext::PreparedDirectory(size_t n) const {
  return NormalizePath(Parser->ExpandVariables(Arg(n)), true);
}

void RunContext::Log(uint8_t level, const std::string& text) const {
  Eventer->Log(nullptr, level, text);
}

void Stop(const RunContext& context, const std::string& message) {
  context.Log(llFatal, message);
  throw StopRun();
}

}  // namespace kfs
