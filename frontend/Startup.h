// The configuration start-up of every run: interpreter, configuration, banner,
// progress window and the FAT file name of the current game.
#pragma once

#include "frontend/RunContext.h"

namespace kfs {

// printBanner false leaves the banner out (for "--version", which prints only
// its first line).
void ConfigurationStartUp(RunContext& context, bool printBanner = true);
// Loads the progress window library; a warning says so when it cannot be.
void ShowProgressWindow(TEventer& eventer);
// The banner's first line, "kivoFS v.<major>.<minor>.<build> [<date>] <status>".
std::string BannerFirstLine(const scnparser& parser);

}  // namespace kfs
