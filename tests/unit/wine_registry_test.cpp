// Wine prefixes off Windows: the registry file reader, Steam's library list,
// the translation of Windows paths and the lookup across prefixes.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/Registry.h"
#include "platform/posix/SteamLibraries.h"
#include "platform/posix/WinePaths.h"
#include "platform/posix/WinePrefixes.h"
#include "platform/posix/WineRegistryFile.h"
#include "tests/support/TestSupport.h"

namespace kfs::platform::wine {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;
using test::TempDir;
using test::WriteText;

// Builds a reader over in-memory text and hands it ownership of the stream.
RegistryFile FileOf(const std::string& text) {
  return RegistryFile(std::make_unique<std::istringstream>(text));
}

// Sample system registry file: key names with doubled backslashes and a time stamp, string
// escapes, "\x" UTF-16 units, "\101" octal, str(2) and str(7) typed strings, a dword, hex(1) and
// hex blobs continued with a trailing backslash, a Wow6432Node copy of the key, and a key name
// with an escaped ']'.
const char kSystemReg[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\KIVO Sports\\\\KIVO 09] 1700000000\n"
    "#time=1da0000000000000\n"
    "@=\"default\"\n"
    "\"Install Dir\"=\"C:\\\\Program Files\\\\KIVO Sports\\\\KIVO 09\"\n"
    "\"Quoted\"=\"say \\\"hi\\\"\\ttab\\n\"\n"
    "\"Unicode\"=\"\\x65e5\\x672c \\xd83d\\xde00 \\xd800x \\101\"\n"
    "\"Expand\"=str(2):\"%ProgramFiles%\\\\KIVO\"\n"
    "\"Multi\"=str(7):\"a\\0b\\0\"\n"
    "\"Number\"=dword:00000001\n"
    "\"Wide\"=hex(1):4b,00,49,00,\\\n"
    "  56,00,4f,00,00,00\n"
    "\"Blob\"=hex:01,02,\\\n"
    "  03\n"
    "\"After\"=\"still in the key\"\n"
    "\n"
    "[Software\\\\Wow6432Node\\\\KIVO Sports\\\\KIVO 09] 1700000000\n"
    "\"Install Dir\"=\"C:\\\\Games\\\\KIVO 09\"\n"
    "[Software\\\\Odd\\]Name] 1\n"
    "\"v\"=\"odd\"\n";

TEST(WineRegistryFileTest, ReadsStringsWithTheirEscapesAndContinuations) {
  RegistryFile file = FileOf(kSystemReg);
  // `IsRegistryFile()` accepts the "WINE REGISTRY Version 2" header, and indexing the whole sample
  // gives no problems.
  ASSERT_TRUE(file.IsRegistryFile());
  EXPECT_TRUE(file.IndexProblems().empty());
  // Lookup keys match in any letter case, and a doubled backslash or a trailing one makes no
  // difference.
  const std::string key = "software\\KIVO SPORTS\\\\kivo 09\\";
  const std::pair<const char*, const char*> cases[] = {
      {"Install Dir", "C:\\Program Files\\KIVO Sports\\KIVO 09"},
      {"install dir", "C:\\Program Files\\KIVO Sports\\KIVO 09"},
      {"", "default"},
      {"@", "default"},
      {"Quoted", "say \"hi\"\ttab\n"},
      {"Unicode", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBDx A"},
      {"Expand", "%ProgramFiles%\\KIVO"},
      {"Wide", "KIVO"},
      {"After", "still in the key"},
  };
  for (const auto& [name, value] : cases) {
    const StringLookup lookup = file.FindString(key, name);
    EXPECT_EQ(lookup.Value, value) << name;
    EXPECT_TRUE(lookup.Problems.empty()) << name;
  }
  // "\]" inside a key name reads as ']'.
  EXPECT_EQ(file.FindString("Software\\Odd]Name", "v").Value, "odd");
  // A parent key holds none of its child's values.
  EXPECT_EQ(file.FindString("Software\\KIVO Sports", "Install Dir").Value, std::nullopt);
  EXPECT_EQ(file.FindString(key, "Missing").Value, std::nullopt);
}

TEST(WineRegistryFileTest, OtherTypesAreNotFoundAndSaySo) {
  RegistryFile file = FileOf(kSystemReg);
  // The str(7) multi-string, the dword and the hex blob each give no value and one problem that
  // names the value.
  for (const char* name : {"Multi", "Number", "Blob"}) {
    const StringLookup lookup = file.FindString("Software\\KIVO Sports\\KIVO 09", name);
    EXPECT_EQ(lookup.Value, std::nullopt) << name;
    ASSERT_EQ(lookup.Problems.size(), 1u) << name;
    EXPECT_EQ(lookup.Problems[0].Text, std::string("\"") + name + "\" is not a string value");
  }
}

TEST(WineRegistryFileTest, DamagedFilesGiveProblemsWithTheirLinesAndNeverAValue) {
  const std::string header = "WINE REGISTRY Version 2\n";
  struct Case {
    std::string Text;
    // Line of the single problem found while indexing the file; 0 means none is expected.
    size_t IndexProblemLine;  // 0: none
    // Line of the single problem found by the lookup; 0 means none is expected.
    size_t LookupProblemLine;
  };
  const Case cases[] = {
      {"REGEDIT4\n[A]\n\"v\"=\"x\"\n", 1, 0},
      {std::string("\0\x01\xFF\n[A]\n\"v\"=\"x\"\n", 13), 1, 0},
      {header + "[A\n\"v\"=\"x\"\n", 2, 0},
      {header + "[A]\n\"v\"=\"unterminated\n", 0, 3},
      {header + "[A]\n\"v\"=\"bad \\x escape\"\n", 0, 3},
      {header + "[A]\n\"v\"=\"ends with escape\\", 0, 3},
      {header + "[A]\n\"v\"=hex(1):4x,00\n", 0, 3},
      {header + "[A]\n\"v\"=str(x):\"a\"\n", 0, 3},
      {header + "[A]\n\"v\"\n", 0, 3},
      {header + "[A]\n\"v\"=\"" + std::string(kMaxLineLength, 'a') + "\"\n", 3, 0},
  };
  for (const Case& c : cases) {
    RegistryFile file = FileOf(c.Text);
    const StringLookup lookup = file.FindString("A", "v");
    // In every case the lookup finds no value, including the file whose only fault is its header.
    EXPECT_EQ(lookup.Value, std::nullopt) << c.Text.substr(0, 60);
    ASSERT_EQ(file.IndexProblems().size(), c.IndexProblemLine ? 1u : 0u) << c.Text.substr(0, 60);
    if (c.IndexProblemLine) {
      EXPECT_EQ(file.IndexProblems()[0].Line, c.IndexProblemLine);
    }
    ASSERT_EQ(lookup.Problems.size(), c.LookupProblemLine ? 1u : 0u) << c.Text.substr(0, 60);
    if (c.LookupProblemLine) {
      EXPECT_EQ(lookup.Problems[0].Line, c.LookupProblemLine);
    }
  }
  // Every cut of a good file reads without harm.
  const std::string good = kSystemReg;
  // Each truncated prefix of the sample is read and looked up. The test only requires that this
  // finishes, and no result is checked.
  for (size_t length = 0; length < good.size(); ++length)
    FileOf(good.substr(0, length)).FindString("Software\\KIVO Sports\\KIVO 09", "Wide");
}

TEST(SteamLibrariesTest, ListsThePathsOfBothFormats) {
  // New format: each numbered block holds a "path" beside other entries, which are skipped along
  // with "//" comments. Escaped quotes in a path are unescaped.
  EXPECT_EQ(
      steam::LibraryFolderPaths("\"libraryfolders\"\n{\n"
                                "  \"contentstatsid\" \"123\"\n"
                                "  \"0\" { \"path\" \"/home/u/.local/share/Steam\"\n"
                                "          \"apps\" { \"1\" \"2\" } }\n"
                                "  // a comment\n"
                                "  \"1\" { \"label\" \"\" \"path\" \"/mnt/My \\\"Games\\\"\" }\n"
                                "}\n"),
      (std::vector<std::string>{"/home/u/.local/share/Steam", "/mnt/My \"Games\""}));
  // Old format: a number maps straight to a path, and other names such as "TimeNextStatsReport"
  // are skipped.
  EXPECT_EQ(steam::LibraryFolderPaths("\"LibraryFolders\" { \"TimeNextStatsReport\" \"1\" "
                                      "\"1\" \"/mnt/old\" }"),
            (std::vector<std::string>{"/mnt/old"}));
  // Reading stops where the root block closes, so the stray braces and the later "/b" are not
  // listed.
  EXPECT_EQ(steam::LibraryFolderPaths("\"libraryfolders\" { \"1\" \"/a\" } } } \"2\" \"/b\""),
            (std::vector<std::string>{"/a"}));
  // Unbalanced, unterminated input gives an empty list.
  EXPECT_TRUE(steam::LibraryFolderPaths("{{{\"").empty());
}

// A prefix with C: as a link to drive_c, Z: to / and a link that leads nowhere.
class WinePrefixTest : public ::testing::Test {
 protected:
  // Prefix under a fake home: drive_c holds a game directory, "c:" is a relative link to it, "z:"
  // links to the file system root, and "d:" is a dangling link.
  WinePrefixTest() {
    fs::create_directories(PrefixDir() / "drive_c" / "Program Files" / "KIVO Sports" / "KIVO 09");
    fs::create_directories(PrefixDir() / "dosdevices");
    fs::create_symlink("../drive_c", PrefixDir() / "dosdevices" / "c:");
    fs::create_symlink("/", PrefixDir() / "dosdevices" / "z:");
    fs::create_symlink("/nowhere/at/all", PrefixDir() / "dosdevices" / "d:");
  }
  fs::path PrefixDir() const { return dir_.Path() / "home" / ".wine"; }
  // Canonical form, so that the expected paths match even when the scratch directory lies under a
  // symbolic link.
  std::string DriveC() const { return fs::canonical(PrefixDir() / "drive_c").string(); }

  TempDir dir_;
};

TEST_F(WinePrefixTest, PathsFollowTheDriveLinksAndTheLetterCaseOnDisk) {
  const std::string game = DriveC() + "/Program Files/KIVO Sports/KIVO 09";
  // Each component is matched in any case against what is on disk and takes the disk's spelling.
  // Repeated separators, "." and ".." are resolved, and a trailing separator is kept. Components
  // that do not exist, such as "KIVO 10\Data", are kept as written. "C:" alone gives the drive
  // root, and Z: maps onto "/".
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Program Files\\KIVO Sports\\KIVO 09", game},
      {"c:\\PROGRAM FILES\\kivo sports\\kivo 09\\", game + "/"},
      {"C:/Program Files//KIVO Sports/./x/../KIVO 09", game},
      {"C:\\Program Files\\KIVO Sports\\KIVO 10\\Data",
       DriveC() + "/Program Files/KIVO Sports/KIVO 10/Data"},
      {"C:", DriveC()},
      {"Z:\\tmp", "/tmp"},
  };
  for (const auto& [windows, linux] : cases)
    EXPECT_EQ(TranslatePath(PrefixDir().string(), windows).Path, linux) << windows;
  // A dangling drive link, a drive with no link, a UNC path and a letter without a colon all give
  // no path.
  for (const char* untranslatable : {"D:\\Games", "E:\\Games", "\\\\server\\share", "C"})
    EXPECT_EQ(TranslatePath(PrefixDir().string(), untranslatable).Path, std::nullopt)
        << untranslatable;
  // A prefix copied without its links still has C:.
  fs::remove(PrefixDir() / "dosdevices" / "c:");
  // With the "c:" link removed, C: still maps to drive_c.
  EXPECT_EQ(TranslatePath(PrefixDir().string(), "C:\\Program Files").Path,
            DriveC() + "/Program Files");
}

TEST_F(WinePrefixTest, PrefixesComeInTheirOrderAndTheFirstWithTheValueWins) {
  const fs::path home = dir_.Path() / "home";
  const fs::path named = dir_.Path() / "named";
  const fs::path library = dir_.Path() / "library";
  // Four prefix directories are created: the one named by WINEPREFIX, and three Proton prefixes in
  // the default Steam library and in a second one.
  for (const fs::path& pfx :
       {named, library / "steamapps" / "compatdata" / "20" / "pfx",
        library / "steamapps" / "compatdata" / "100" / "pfx",
        home / ".local" / "share" / "Steam" / "steamapps" / "compatdata" / "7" / "pfx"})
    fs::create_directories(pfx);
  fs::create_directories(home / ".steam");
  // The default library is reached through ~/.steam/steam, and libraryfolders.vdf lists it by its
  // real path as well as the second library.
  fs::create_directory_symlink(home / ".local" / "share" / "Steam", home / ".steam" / "steam");
  WriteText((home / ".local/share/Steam/steamapps/libraryfolders.vdf").string(),
            "\"libraryfolders\" { \"0\" { \"path\" \"" + (home / ".local/share/Steam").string() +
                "\" } \"1\" { \"path\" \"" + library.string() + "\" } }");
  ScopedEnvironment homeEnv("HOME", home.string());
  ScopedEnvironment prefixEnv("WINEPREFIX", named.string());
  std::vector<std::string> labels;
  for (const wine::Prefix& prefix : FindPrefixes()) labels.push_back(prefix.Label);
  const std::string steamApps = (home / ".steam/steam/steamapps/compatdata/").string();
  // Expected order: WINEPREFIX, then ~/.wine, then the default Steam library labelled by its
  // ~/.steam/steam path and listed once, although the .vdf names it too, then the other library,
  // where prefix 20 comes before 100. The prefixes are listed even though none holds a registry
  // file yet.
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "Wine prefix " + named.string(), "Wine prefix " + PrefixDir().string(),
                        "Proton prefix " + steamApps + "7/pfx",
                        "Proton prefix " + (library / "steamapps/compatdata/20/pfx").string(),
                        "Proton prefix " + (library / "steamapps/compatdata/100/pfx").string()}));

  const std::string key = "Software\\KIVO Sports\\KIVO 09";
  auto writeReg = [](const fs::path& pfx, const std::string& file, const std::string& regKey,
                     const std::string& value) {
    WriteText((pfx / file).string(),
              "WINE REGISTRY Version 2\n[" + regKey + "] 1\n\"Install Dir\"=\"" + value + "\"\n");
  };
  // Only the last prefix has the value, and a Q: path that cannot be translated comes back as
  // read.
  writeReg(library / "steamapps/compatdata/100/pfx", "system.reg",
           "Software\\\\KIVO Sports\\\\KIVO 09", "Q:\\\\KIVO");
  EXPECT_EQ(ReadFromPrefixes(RegistryRoot::kLocalMachine, key, "Install Dir").Value, "Q:\\KIVO");
  // The 32-bit view of a 64-bit prefix comes before the 64-bit view.
  writeReg(PrefixDir(), "system.reg", "Software\\\\Wow6432Node\\\\KIVO Sports\\\\KIVO 09",
           "C:\\\\Program Files\\\\KIVO SPORTS\\\\kivo 09");
  const RegistryReading reading = ReadFromPrefixes(RegistryRoot::kLocalMachine, key, "Install Dir");
  EXPECT_EQ(reading.Value, DriveC() + "/Program Files/KIVO Sports/KIVO 09");
  EXPECT_EQ(reading.Source, "Wine prefix " + PrefixDir().string());
  EXPECT_TRUE(reading.Warnings.empty());
  // The current-user root reads user.reg, which no prefix has here, so no value is found.
  EXPECT_EQ(ReadFromPrefixes(RegistryRoot::kCurrentUser, key, "Install Dir").Value, std::nullopt);
  // The first prefix now has a D: value. Its prefix has no "d:" link, so the raw value is returned
  // together with a warning.
  writeReg(named, "system.reg", "Software\\\\KIVO Sports\\\\KIVO 09", "D:\\\\KIVO");
  const RegistryReading untranslated =
      ReadFromPrefixes(RegistryRoot::kLocalMachine, key, "Install Dir");
  EXPECT_EQ(untranslated.Value, "D:\\KIVO");
  EXPECT_EQ(untranslated.Warnings,
            (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\" + key +
                                      "\\Install Dir: 'D:\\KIVO' cannot be translated (the prefix "
                                      "has no drive d:); used as read"}));
}

TEST_F(WinePrefixTest, TheStoreComesFirstAndDamagedFilesAreNamedOnce) {
  ScopedEnvironment homeEnv("HOME", (dir_.Path() / "home").string());
  // With WINEPREFIX empty, the value below is found in the ~/.wine prefix under the fake home.
  ScopedEnvironment prefixEnv("WINEPREFIX", "");
  ScopedEnvironment store("KIVOFS_REGISTRY", dir_.File("registry"));
  const std::string reg = (PrefixDir() / "user.reg").string();
  WriteText(
      reg,
      "WINE REGISTRY Version "
      "2\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
      "\"Personal\"=\"C:\\\\users\\\\me\\\\Documents\"\n[broken\n");
  fs::create_directories(PrefixDir() / "drive_c" / "users" / "me" / "Documents");
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const RegistryReading first = ReadRegistryValue(RegistryRoot::kCurrentUser, key, "Personal");
  EXPECT_EQ(first.Value, DriveC() + "/users/me/Documents");
  // The damaged file is named with its line number on the first read only. The second read below
  // gives no warning.
  EXPECT_EQ(first.Warnings, (std::vector<std::string>{reg + ":4: damaged key name"}));
  EXPECT_TRUE(ReadRegistryValue(RegistryRoot::kCurrentUser, key, "Personal").Warnings.empty());
  // With a value written to the store, the store is read before any prefix. The prefix's user.reg
  // is left unchanged.
  WriteRegistryString(RegistryRoot::kCurrentUser, key, "Personal", "/mine");
  const RegistryReading stored = ReadRegistryValue(RegistryRoot::kCurrentUser, key, "Personal");
  EXPECT_EQ(stored.Value, "/mine");
  EXPECT_EQ(stored.Source, "registry store " + dir_.File("registry"));
  EXPECT_EQ(test::ReadText(reg).find("/mine"), std::string::npos);
}

}  // namespace
}  // namespace kfs::platform::wine
#endif
