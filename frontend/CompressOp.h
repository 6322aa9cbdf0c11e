// "-compress <pattern>..." and "-decompress <pattern>...": rewrite matching files in
// place in the games' compressed format.
#pragma once

#include "frontend/RunContext.h"

namespace kfs {

void CompressFiles(const RunContext& context, bool compress);

}  // namespace kfs
