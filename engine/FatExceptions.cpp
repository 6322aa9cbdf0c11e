/*
 * Holds one compiled mask per exception rule at the same index, and applies the first rule whose
 * mask matches to a rebuilt FAT entry.
 */
#include "engine/FatExceptions.h"

namespace kfs {

FatExceptionRules::FatExceptionRules(const TFatExceptionTable& rules) : rules_(rules) {
  for (const TFatException& rule : rules) masks_.emplace_back(rule.Match);
}

void FatExceptionRules::ApplyFatExceptions(const std::string& name, TFatEntry& entry,
                                           int32_t storedSize) const {
  for (size_t i = 0; i < masks_.size(); ++i) {
    if (!masks_[i].Matches(name)) continue;
    const TFatException& rule = rules_[i];
    if (rule.Size != 0) entry.Size = rule.Size;
    if (rule.Compression != fcNoChange) entry.Compressed = rule.Compression;
    // Applied last, so a rule asking for the stored size overrides its own fixed size.
    if (rule.ActualSize) entry.Size = storedSize;
    return;
  }
}

}  // namespace kfs
