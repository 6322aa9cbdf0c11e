#include "frontend/InfoOutput.h"

#include <array>

#include "common/StrUtil.h"

namespace kfs {
namespace {

constexpr const char* kUsageLines[] = {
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

// The value of the variable name, empty when there is none.
std::string VariableValue(const scnparser& parser, const std::string& name) {
  for (const TVariable& variable : parser.Variables)
    if (variable.Name == name) return variable.Value;
  return "";
}

#ifdef _WIN32
constexpr const char* kProgramName = "kivoFS.exe";
#else
constexpr const char* kProgramName = "kivoFS";
#endif

// "--help": every operation and switch of this build. "@" stands for the
// program's name.
constexpr std::array<const char*, 53> kHelpLines = {
    "Packed file system tool for the KIVO football games",
    "",
    "Usage",
    "  @ <script file> [switches]                  run a script",
    "  @ <operation> <arguments> [switches]        run one operation",
    "",
    "Operations on a game file system (<FS dir>: the directory of the FAT and zdata_NN.big)",
    "  -a[:N] <FS dir> <file>... [-c]   add files (into zdata_N.big)",
    "  -r <FS dir> <file>... [-c]       replace files",
    "  -ar[:N] <FS dir> <file>... [-c]  add or replace files (new ones into zdata_N.big)",
    "  -e <FS dir> <intname> <extname>  extract intname as extname; with * or ? in",
    "                                   intname, extname is the target directory",
    "  -del <FS dir> <intname>...       delete files",
    "  -fix <FS dir>                    rebuild the FAT and the zdata_NN.bh files",
    "  -createfs <FS dir> <file>...     create a file system of compressed files",
    "  -depackfs <FS dir> <dir>         extract every file into dir",
    "  -l <FS dir> [listfile]           list the files with their FAT records",
    "  -ld <FS dir> [listfile]          list the files whose FAT record differs",
    "",
    "Operations on one BIG archive (<bigfile>)",
    "  -a <bigfile> <file>... [-c]      add files to the archive",
    "  -r <bigfile> <file>... [-c]      replace files in the archive",
    "  -ar <bigfile> <file>... [-c]     add or replace files in the archive",
    "  -e <bigfile> <intname> <extname> extract intname as extname",
    "  -del <bigfile> <intname>...      delete files from the archive",
    "  -createbig <bigfile> [file]...   create an archive [of the files]",
    "  -depackbig <bigfile> <dir>       extract every file, stored bytes unchanged",
    "  -makeover <bigfile>              rebuild the archive without gaps",
    "  -l <bigfile> [listfile]          list the file names",
    "",
    "Other operations",
    "  -compress <file>...              compress files in place",
    "  -decompress <file>...            decompress files in place",
    "  -check <script file>             check a script without running it",
    "  -verify <FS dir|bigfile>         check a file system or archive without changing it",
    "  -info                            supported games and predefined variables",
    "  --help, --version                this text; the version",
    "",
    "Switches (anywhere on the command line)",
    "  -c                   compress the files added or replaced",
    "  -gametype=<codename> the game of the file system (see -info)",
    "  -fshhashing=<mode>   off, retrieve_only, retrieve_and_random, random_only (default),",
    "                       group_random_only, group_retrieve_and_random",
    "  -config=<file>       read one more configuration file",
    "  -showprogress        show the progress window",
    "  -quiet               the console shows only warnings, errors and their counts",
    "  -threads=N           number of worker threads",
    "",
    "File names may hold the placeholders * and ?, and variables such as",
    "$mydocumentsfolder$. Every run writes kivofsN.log in the working directory.",
    "",
    "Exit codes: 0 done (warnings possible, the log counts them); 1 information only",
    "(-info, the usage); 2 failed (a fatal error; the log and standard error say which).",
};

}  // namespace

const char* ProgramName() {
  return kProgramName;
}

std::string HelpText() {
  std::string text;
  for (const char* line : kHelpLines) text += ReplaceAll(line, "@", kProgramName) + "\r\n";
  return text;
}

std::string UsageText() {
  std::string text;
  for (const char* line : kUsageLines) text += std::string(line) + "\r\n";
  return text;
}

std::string InfoText(const scnparser& parser) {
  std::string text = "Supported games:\r\n";
  for (const TGame& game : parser.Games) {
    if (game.FatExceptions.empty()) continue;
    text += (game.Codename == parser.CurrentGame ? "* " : "  ") + game.Title + " (" +
            game.Codename + ")\r\n";
  }
  text += "\r\nGames found:\r\n";
  bool found = false;
  for (const TGame& game : parser.Games) {
    const std::string dir = VariableValue(parser, "$dir_" + game.Codename + "$");
    if (game.FatExceptions.empty() || dir.empty()) continue;
    text += "  " + game.Title + " (" + game.Codename + "): " + dir + "\r\n";
    found = true;
  }
  if (!found) text += "  none\r\n";
  text += "\r\nPredefined variables:\r\n";
  for (const TVariable& variable : parser.Variables)
    text += variable.Name + " = " + variable.Value + "\r\n";
  return text + "\r\n";
}

}  // namespace kfs
