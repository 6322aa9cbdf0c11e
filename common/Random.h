// The program's one pseudo-random generator, seeded from the clock at start
// and again by the script command "fshhashing".
#pragma once

#include <cstdint>

namespace kfs {

void SeedRandom();
// A value drawn uniformly from 0 .. limit - 1 (limit > 0).
uint32_t RandomBelow(uint32_t limit);

}  // namespace kfs
