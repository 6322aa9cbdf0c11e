/*
 * Builds the two texts the console prints outside the log. One is the usage, a fixed list of lines
 * joined with CR LF. The other is the "-info" listing of the parser's games and predefined
 * variables.
 */
#include "frontend/InfoOutput.h"

#include <array>

namespace kfs {
namespace {

// Each entry is one line without its line ending. The 41 in the type is the number of lines and
// must stay equal to the count of strings listed, so adding a line means raising it.
constexpr std::array<const char*, 41> kUsageLines = {
    "",
    "Usage",
    " kivoFS.exe <script file>                      execute script",
    "",
    "FS operations",
    " kivoFS.exe -a[:N] <FS dir> <filename> [-c]    add file into zdata_N.big",
    " kivoFS.exe -r <FS dir> <filename> [-c]        replace file in FS",
    " kivoFS.exe -ar[:N] <FS dir> <filename> [-c]   add or replace in zdata_N.big",
    " kivoFS.exe -e <FS dir> <intname> <extname>    export intname as extname",
    " kivoFS.exe -del <FS dir> <intname>            delete intname from FS ",
    " kivoFS.exe -fix <FS dir>                      rebuild FAT and zdata_xx.bh",
    " kivoFS.exe -verify <FS dir>                   check FS, change nothing",
    " kivoFS.exe -createfs <FS dir> <filename>      create new FS from filename",
    " kivoFS.exe -depackfs <FS dir> <path>          extract all files from FS",
    " kivoFS.exe -l <FS dir> [listfile]             get file list [into listfile]",
    "",
    "BIGs operations",
    " kivoFS.exe -a <bigfile> <filename> [-c]       add file into zdata_N.big",
    " kivoFS.exe -r <bigfile> <filename> [-c]       replace file in FS",
    " kivoFS.exe -ar <bigfile> <filename> [-c]      add or replace files",
    " kivoFS.exe -e <bigfile> <intname> <extname>   export intname as extname",
    " kivoFS.exe -del <bigfile> <intname>           delete intname from FS ",
    " kivoFS.exe -createbig <bigfile> [filename]    create new bigfile",
    " kivoFS.exe -depackbig <bigfile> <path>        extract all the files from FS",
    " kivoFS.exe -makeover <bigfile>                rebuild big file",
    " kivoFS.exe -verify <bigfile>                  check big file",
    " kivoFS.exe -l <bigfile> [listfile]            get file list [into listfile]",
    "",
    "Misc stuff",
    " kivoFS.exe -compress <filename>               compress file",
    " kivoFS.exe -decompress <filename>             decompress file",
    " kivoFS.exe -info                              supported games, variables",
    "",
    "Notes",
    " <FS dir> is the directory where FAT file and zdata_xx.big files are located.",
    " File names' can contain placeholders (*, ?)",
    " Use \"-c\" to compress files.",
    " Use \"-gametype=xxx\" to specify game from command line.",
    " Use predefined variables:",
    " $dir_kivo07$ - KIVO 07 installation directory",
    " $mydocumentsfolder$ (User's My Documents folder)",
};

}  // namespace

std::string UsageText() {
  std::string text;
  // Every entry gets its own CR LF, including the empty ones. An empty string becomes a blank
  // line, and the text ends with a line break.
  for (const char* line : kUsageLines) text += std::string(line) + "\r\n";
  return text;
}

std::string InfoText(const scnparser& parser) {
  std::string text = "Supported games:\r\n";
  for (const TGame& game : parser.Games) {
    // Games with no FAT exception rules are left out of the list.
    if (game.FatExceptions.empty()) continue;
    // The current game is marked "* " and the others are indented two spaces to line up, giving
    // lines like "* Title (codename)".
    text += (game.Codename == parser.CurrentGame ? "* " : "  ") + game.Title + " (" +
            game.Codename + ")\r\n";
  }
  text += "\r\nPredefined variables:\r\n";
  for (const TVariable& variable : parser.Variables)
    text += variable.Name + " = " + variable.Value + "\r\n";
  // The extra CR LF leaves a blank line after the variable list.
  return text + "\r\n";
}

}  // namespace kfs
