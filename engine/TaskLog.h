// Warnings about one task name the script line that asked for it, as the
// interpreter's own warnings do, so that an author can find the line.
#pragma once

#include <string>

#include "common/kivoFStypes.h"
#include "progress/Eventer.h"

namespace kfs {

inline void LogTaskWarning(TEventer* eventer, const void* sender, const TTask& task,
                           const std::string& text) {
  if (!eventer) return;
  eventer->Log(sender, llWarning, text);
  if (!task.Origin.empty()) eventer->Log(sender, llDetail, task.Origin);
}

}  // namespace kfs
