#include "common/kivoFStypes.h"

namespace kfs {

std::string FatFileName = "kivo.fat";

}  // namespace kfs
