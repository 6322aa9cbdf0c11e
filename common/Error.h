// The one error type of kivoFS: an exception that carries the message text.
// Format classes and the engine raise it; the front end and the engine catch it
// at operation boundaries and log the text.
#pragma once

#include <stdexcept>
#include <string>

namespace kfs {

class KfsError : public std::runtime_error {
 public:
  explicit KfsError(const std::string& message) : std::runtime_error(message) {}
};

// Raised for damaged or unsupported data (as opposed to a failing disk or a
// missing file): callers that can skip one bad item and go on catch this one.
class DataError : public KfsError {
 public:
  explicit DataError(const std::string& message) : KfsError(message) {}
};

// Raised when a file to be read cannot be opened (missing, held by another
// program, no permission), before anything was changed: callers that can
// skip such a file and go on catch this one, and still fail on errors met
// while the file is rewritten.
class OpenError : public KfsError {
 public:
  explicit OpenError(const std::string& message) : KfsError(message) {}
};

}  // namespace kfs
