// What one run of the program holds while it dispatches: the arguments, the
// reporter and the interpreter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/CommandLine.h"
#include "progress/Eventer.h"
#include "script/KFSscnparser.h"

namespace kfs {

struct RunContext {
  std::vector<std::string> Args;  // as given, switches included
  CommandLine Line;               // Args taken apart: the words and the switches
  TEventer* Eventer = nullptr;
  std::unique_ptr<scnparser> Parser;
  // Workers of the stages that compress or decompress ("-threads=N"); 0: one
  // per hardware thread.
  unsigned Threads = 0;

  // Word n (the operation is word 1), counted from 1; "" when missing.
  std::string Arg(size_t n) const;
  // Word n with variables expanded and made absolute (see NormalizePath).
  std::string PreparedFile(size_t n) const;
  std::string PreparedDirectory(size_t n) const;
  void Log(uint8_t level, const std::string& text) const;
};

// Thrown to end the run at once after a fatal message: no statistics block,
// no further step.
struct StopRun {};

// Logs message at llFatal and ends the run (exit code 2).
[[noreturn]] void Stop(const RunContext& context, const std::string& message);

}  // namespace kfs
