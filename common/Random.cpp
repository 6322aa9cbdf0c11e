/*
 * Keeps one function-local Mersenne Twister shared by both functions. Until SeedRandom runs, it
 * gives the default-seeded sequence.
 */
#include "common/Random.h"

#include <chrono>
#include <random>

namespace kfs {
namespace {

std::mt19937& Generator() {
  static std::mt19937 generator;
  return generator;
}

}  // namespace

void SeedRandom() {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  // The high bits of the tick count are folded into the 32-bit seed.
  Generator().seed(static_cast<std::mt19937::result_type>(ticks ^ (ticks >> 32)));
}

uint32_t RandomBelow(uint32_t limit) {
  return std::uniform_int_distribution<uint32_t>(0, limit - 1)(Generator());
}

}  // namespace kfs
