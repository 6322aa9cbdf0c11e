// The configuration start-up of every run: interpreter, configuration, banner,
// progress window and the FAT file name of the current game.
#pragma once

#include "frontend/RunContext.h"

namespace kfs {

// The banner is left out when the console is quiet.
void ConfigurationStartUp(RunContext& context);
// Loads the progress window library; a warning says so when it cannot be.
void ShowProgressWindow(TEventer& eventer);
// The banner's first line, "kivoFS v.<major>.<minor>.<build> [<date>] <status>".
std::string BannerFirstLine(const scnparser& parser);

}  // namespace kfs
