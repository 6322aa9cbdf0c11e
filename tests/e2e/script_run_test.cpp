// Script runs and the configuration start-up, seen from outside.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/e2e/E2eFixture.h"

namespace kfs::test {
namespace {

using platform::RegistryRoot;

// KIVOFS_REGISTRY points the program's registry at a file in the work directory for each test, so
// registry reads and writes by the run land in that file.
class ScriptRunTest : public ProgramTest {
 protected:
  ScopedEnvironment registry_{"KIVOFS_REGISTRY", File("registry")};
};

// The expected log shows the comment line leaving no trace and integer{0x10} becoming 16, traced
// in "16 == 16". Only the true branch is logged, and goto to a missing label is a warning that
// does not stop the run. After break, neither the write nor the final progressbar line adds a log
// line before "Script done".
TEST_F(ScriptRunTest, ScriptRunLogsItsLinesAndCountsItsWarnings) {
  WriteText(File("part.txt"), "set $p$, from part\r\n");
  WriteText(File("script.txt"),
            "\xEF\xBB\xBF; a comment\r\n"
            "set $v$, integer{0x10}\r\n"
            "include part.txt\r\n"
            "if $v$ == 16\r\n"
            "  progressbar on\r\n"
            "else\r\n"
            "  progressbar off\r\n"
            "endif\r\n"
            "goto :nowhere\r\n"
            "write registry{hkey_current_user:Software\\kivoFS e2e:p}, $p$\r\n"
            "break\r\n"
            "progressbar off\r\n");
  const ProcessResult result = Run({"script.txt"});
  EXPECT_EQ(result.ExitCode, 0);
  // Paths in the log are absolute, built from the work directory and the platform's separator.
  const std::string sep(1, platform::kPathSep);
  const std::string dir = work_.Path().string() + sep;
  const std::string expected = "Loading " + dir +
                               "script.txt\r\n"
                               "     (Including " +
                               dir +
                               "part.txt)\r\n"
                               "     (\"16 == 16\" is true)\r\n"
                               "     (Progress bar turned on)\r\n"
                               "     WARNING Label missing: :nowhere\r\n"
                               "     (Script done: " +
                               dir +
                               "script.txt)\r\n"
                               "\r\nStatisics \r\nWARNINGS: 1\r\n";
  const std::string log = Log();
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  // The console must show the same block, including the warning count of 1 for the missing label
  // alone.
  EXPECT_NE(result.Stdout.find(expected), std::string::npos);
  // Reading the value back through the registry file shows that write used $p$, which was set in
  // the included file.
  EXPECT_EQ(platform::ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\kivoFS e2e", "p"),
            "from part");
}

// A script that cannot be found is a warning logged with its full path, and the run still exits
// with 0.
TEST_F(ScriptRunTest, MissingScriptIsAWarning) {
  const ProcessResult result = Run({"nothing.txt"});
  EXPECT_EQ(result.ExitCode, 0);
  const std::string path = work_.Path().string() + platform::kPathSep + "nothing.txt";
  EXPECT_NE(Log().find("     WARNING File not found: " + path + "\r\n"), std::string::npos);
}

// The registry values the "-info" tests give the program: the documents
// folder and the install directory of one game, written straight into the
// store file (or, on Windows, into both views of the registry) and removed
// afterwards. Every other game has no install directory.
#ifdef _WIN32
const char kDocuments[] = "C:\\kivoFS tests\\Documents";
const char kKivo08Dir[] = "C:\\Games\\KIVO 08";
#else
const char kDocuments[] = "/home/someone/Documents";
const char kKivo08Dir[] = "/games/KIVO 08";
#endif
// The "Personal" value under this key becomes $mydocumentsfolder$ in the expected "-info" listing.
const char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The "Install Dir" value under this key becomes $dir_kivo08$ in the listing.
const char kKivo08Key[] = "Software\\KIVO Sports\\KIVO 08";

class InfoTest : public ScriptRunTest {
 protected:
  // On Windows, each view's current "Personal" value is saved before it is overwritten, so the
  // destructor can put it back. Elsewhere, both keys go into the store file as bracketed sections
  // with name=value lines.
  InfoTest() {
#ifdef _WIN32
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, KEY_QUERY_VALUE | view, &key) ==
          ERROR_SUCCESS) {
        char old[1024];
        // One byte is left spare, and strnlen bounds the copy to the size that was returned, so
        // the string never runs past what was read.
        DWORD size = sizeof old - 1, type = 0;
        // Only a REG_SZ value is saved. Any other type leaves oldDocuments_ empty, and the
        // destructor then leaves the test's documents value in place.
        if (RegQueryValueExA(key, "Personal", nullptr, &type, reinterpret_cast<BYTE*>(old),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ)
          oldDocuments_.emplace(std::string(old, strnlen(old, size)));
        RegCloseKey(key);
      }
      SetValue(HKEY_CURRENT_USER, kShellFolders, "Personal", kDocuments, view);
      SetValue(HKEY_LOCAL_MACHINE, kKivo08Key, "Install Dir", kKivo08Dir, view);
    }
#else
    // Nothing from this machine's own prefixes or folders may leak in.
    WriteText(File("registry"), std::string("[HKEY_CURRENT_USER\\") + kShellFolders +
                                    "]\nPersonal=" + kDocuments + "\n[HKEY_LOCAL_MACHINE\\" +
                                    kKivo08Key + "]\nInstall Dir=" + kKivo08Dir + "\n");
#endif
  }
#ifdef _WIN32
  // The game key is deleted in both views. The documents value is restored only if one was saved.
  ~InfoTest() override {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kKivo08Key, view, 0);
      if (oldDocuments_)
        SetValue(HKEY_CURRENT_USER, kShellFolders, "Personal", oldDocuments_->c_str(), view);
    }
  }
  static void SetValue(HKEY root, const char* path, const char* name, const char* text,
                       REGSAM view) {
    HKEY key = nullptr;
    // A failed ASSERT inside this void helper returns from the helper only, and the value is not
    // set.
    ASSERT_EQ(
        RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key, nullptr),
        ERROR_SUCCESS)
        << path;
    // The +1 stores the terminating NUL as part of the REG_SZ data.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(key);
  }
  std::optional<std::string> oldDocuments_;
#else
  // HOME and WINEPREFIX are pointed inside the work directory and XDG_DOCUMENTS_DIR is cleared, so
  // the documents folder can come only from the store file.
  ScopedEnvironment home_{"HOME", File("home")};
  ScopedEnvironment wine_{"WINEPREFIX", File("no-wine")};
  ScopedEnvironment xdg_{"XDG_DOCUMENTS_DIR", ""};
#endif
};

// The "-info" listing of the built-in configuration with those values.
std::string BuiltInInfo(const std::string& currentGame) {
  // The games appear in the order the listing prints them. The one whose code equals currentGame
  // gets "* " and the rest get two spaces, so BuiltInInfo("kivo09") marks only "KIVO 09 (kivo09)".
  const std::pair<const char*, const char*> games[] = {{"KIVO 2005", "kivo2005"},
                                                       {"CCUP 2005", "ccup2005"},
                                                       {"KIVO 06", "kivo06"},
                                                       {"KIVO World Cup 06 Demo", "wc06demo"},
                                                       {"KIVO World Cup 06", "kivowc06"},
                                                       {"KIVO Manager 06", "fm06"},
                                                       {"KIVO Manager 07", "fm07"},
                                                       {"KIVO 07 Demo", "kivo07demo"},
                                                       {"KIVO 07", "kivo07"},
                                                       {"CCUP 06-07", "ccup07"},
                                                       {"KIVO 08 Demo", "kivo08demo"},
                                                       {"KIVO 08", "kivo08"},
                                                       {"NCUP 08 Demo", "ncup08demo"},
                                                       {"KIVO 09 Demo", "kivo09demo"},
                                                       {"KIVO 09", "kivo09"}};
  std::string text = "Supported games:\r\n";
  for (const auto& [title, code] : games)
    text += std::string(code == currentGame ? "* " : "  ") + title + " (" + code + ")\r\n";
  text += std::string("\r\nPredefined variables:\r\n$mydocumentsfolder$ = ") + kDocuments +
          "\r\n$kivofs_ver_major$ = 5\r\n$kivofs_ver_minor$ = 2\r\n$kivofs_ver_build$ = 37\r\n"
          "$kivofs_ver_date$ = 10/04/08\r\n$kivofs_ver_status$ = ALPHA\r\n";
  // Each game gets a $dir_<code>$ line. Only kivo08 has a value; every other line ends right after
  // "= ".
  for (const auto& [title, code] : games)
    text += std::string("$dir_") + code +
            "$ = " + (std::string(code) == "kivo08" ? kKivo08Dir : "") + "\r\n";
  return text + "$_SHOWPROGRESS$ = 0\r\n\r\n";
}

const char kBanner[] = "kivoFS v.5.2.37 [10/04/08] ALPHA\r\n";

// With no configuration document the marked default game is kivo09. "-info" exits with 1, and the
// listing must form the tail of the output.
TEST_F(InfoTest, InfoListsTheBuiltInConfiguration) {
  const ProcessResult result = Run({"-info"});
  EXPECT_EQ(result.ExitCode, 1);
  ASSERT_EQ(result.Stdout.rfind(kBanner, 0), 0u) << result.Stdout;
  const std::string info = BuiltInInfo("kivo09");
  ASSERT_GE(result.Stdout.size(), info.size());
  EXPECT_EQ(result.Stdout.substr(result.Stdout.size() - info.size()), info);
}

// The extra document sets only defaultgame, and the rest of the listing matches the built-in one,
// so the document changes the configuration without replacing it. The log names the file as it was
// given.
TEST_F(InfoTest, ConfigSwitchAddsADocumentThatChangesTheDefaultGame) {
  WriteText(File("extra.xml"), "<config><defaultgame>kivo08</defaultgame></config>");
  const ProcessResult result = Run({"-info", "-config=extra.xml"});
  const std::string info = BuiltInInfo("kivo08");
  ASSERT_GE(result.Stdout.size(), info.size());
  EXPECT_EQ(result.Stdout.substr(result.Stdout.size() - info.size()), info);
  EXPECT_NE(Log().find("     (Loading extra.xml)\r\n"), std::string::npos);
}

// config.xml in the working directory is loaded without any -config switch. script.txt is never
// written, so the missing script gives the only counted warning.
TEST_F(ScriptRunTest, DamagedConfigIsLoggedAndTheRunGoesOn) {
  WriteText(File("config.xml"), "<config><defaultgame>kivo07</defaultgame><oops></config>");
  const ProcessResult result = Run({"script.txt"});
  EXPECT_EQ(result.ExitCode, 0);
  const std::string log = Log();
  EXPECT_NE(log.find("     (Loading config.xml)\r\n     WARNING config.xml is not well formed\r\n"),
            std::string::npos)
      << log;
  // Configuration messages go to the log only and are not counted.
  EXPECT_EQ(result.Stdout.find("not well formed"), std::string::npos);
  // The count of 1 shows that the not-well-formed warning is left out of the statistics.
  EXPECT_NE(log.find("WARNINGS: 1\r\n"), std::string::npos);  // the missing script only
}

}  // namespace
}  // namespace kfs::test
