// "-compress <pattern>..." and "-decompress <pattern>...": rewrite matching
// files in place in the games' compressed format, several files at once on the
// context's workers ("-threads=N").
#pragma once

#include "frontend/RunContext.h"

namespace kfs {

// Each file is logged and rewritten as a run on one thread would, in the
// order the directory lists them. A damaged or oversized file is warned about
// and left as it was. A file that cannot be read or written (held by another
// program, a full disk) is left as it was too; the other files still finish,
// then the first such error ends the run as an error nothing handled.
void CompressFiles(const RunContext& context, bool compress);

}  // namespace kfs
