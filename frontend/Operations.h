// The single operations named on the command line ("-depackfs" ... "-decompress").
#pragma once

#include <cstddef>
#include <string>

#include "frontend/RunContext.h"

namespace kfs {

struct OperationSpec {
  const char* Word;          // the operation as typed, compared exactly
  size_t MaxWords;           // words it reads after its own; SIZE_MAX: any number of files
  bool TakesCompress;        // the switch "-c" means something to it
  bool TakesSlot;            // the word may end in ":N" (an archive slot)
  void (*Run)(RunContext&);  // afterwards the run ends with statistics
};

// The operation that word names, or nothing.
const OperationSpec* FindOperation(const std::string& word);
// Whether every word after the fixed ones is one more file or name.
bool TakesMoreWords(const OperationSpec& operation);

}  // namespace kfs
