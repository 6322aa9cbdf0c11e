// Registry values: the real registry on Windows, the store file elsewhere.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include "common/Error.h"
#include "platform/Files.h"
#include "platform/TextEncoding.h"
#include "tests/support/TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kfs::platform {
namespace {

using test::ReadText;
using test::WriteText;

// Every test gets its own scratch directory, and KIVOFS_REGISTRY points at a "registry" file
// inside it, so off Windows all reads and writes go to that store. The three members depend on
// their declaration order: store_ is built from dir_, and env_ is built from store_.
class RegistryTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string store_ = dir_.File("registry");
  test::ScopedEnvironment env_{"KIVOFS_REGISTRY", store_};
};

TEST_F(RegistryTest, WrittenValuesReadBackAndReplaceEarlierOnes) {
  const std::string key = "Software\\kivoFS tests\\Round trip";
  // The texts cover an empty value, blanks at the ends, the store file's own syntax characters
  // (';', '=', '%' and brackets), a tab, a CR LF pair and bytes above 0x7F.
  const std::string texts[] = {"plain",
                               "",
                               " blanks at both ends ",
                               "50% = half; [x]",
                               "tab\there",
                               "line\r\nbreak",
                               "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5",
                               "\xE9t\xE9"};
  // Every text is written to the same value name, so each pass also checks that a new write
  // replaces the one before it.
  for (const std::string& text : texts) {
    WriteRegistryString(RegistryRoot::kCurrentUser, key, "value", text);
#ifdef _WIN32
    // Texts are UTF-8; one that is not was written in the ANSI code page.
    const std::string expected = IsValidUtf8(text) ? text : AnsiToUtf8(text);
#else
    // Off Windows the store gives back the exact bytes it was given, so no conversion is expected.
    const std::string& expected = text;
#endif
    EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, key, "value"), expected) << text;
  }
  // A name that starts with '=' and holds brackets must round-trip. This shows that value names
  // are escaped and cannot be mistaken for the store's name=value or [key] syntax.
  WriteRegistryString(RegistryRoot::kCurrentUser, key, "=odd [name]", "v");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, key, "=odd [name]"), "v");
  // An unknown value name, an unknown subkey and the other root all read as nullopt rather than
  // throwing. The kLocalMachine read shows that the two roots are kept apart.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, key, "other"), std::nullopt);
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, key + "\\Missing", "value"),
            std::nullopt);
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, key, "value"), std::nullopt);
}

TEST_F(RegistryTest, KeyPathsAndValueNamesIgnoreLetterCase) {
  WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\kivoFS tests\\Case", "Name", "1");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "SOFTWARE\\KIVOFS TESTS\\case", "NAME"),
            "1");
}

TEST_F(RegistryTest, RootNamesAreTheTwoThatScriptsWrite) {
  EXPECT_EQ(RegistryRootByName("HKEY_LOCAL_MACHINE"), RegistryRoot::kLocalMachine);
  EXPECT_EQ(RegistryRootByName("HKEY_CURRENT_USER"), RegistryRoot::kCurrentUser);
  EXPECT_EQ(RegistryRootByName("HKEY_USERS"), std::nullopt);
  // Root names are matched exactly, unlike key paths and value names. The lowercase spelling is
  // refused.
  EXPECT_EQ(RegistryRootByName("hkey_current_user"), std::nullopt);
}

#ifndef _WIN32

TEST_F(RegistryTest, StoreIsATextFileAPersonCanEdit) {
  // The hand-written store has a ';' comment, blanks around the name, the '=' and the value, a
  // header with a doubled backslash and a trailing backslash, and a value with percent escapes.
  WriteText(store_,
            "; mine\n[HKEY_CURRENT_USER\\Software\\Game]\n  Install Dir = /games/x \n"
            "[HKEY_LOCAL_MACHINE\\\\Software\\Other\\]\nlevel=%25%0A\n");
  // The blanks around the name and at both ends of the value are trimmed on read.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\Game", "Install Dir"),
            "/games/x");
  // The doubled and trailing backslashes in the header are folded away, so "Software\\Other" finds
  // the key. The escapes %25 and %0A decode to '%' and a newline.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, "Software\\Other", "level"), "%\n");
  WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\Game", "added", " x=y ");
  const std::string text = ReadText(store_);
  // A write rewrites the section in a fixed form: the existing value loses its padding blanks. In
  // the new value the leading and trailing blanks become %20, while the inner '=' stays literal.
  EXPECT_NE(
      text.find("[HKEY_CURRENT_USER\\Software\\Game]\nInstall Dir=/games/x\nadded=%20x=y%20\n"),
      std::string::npos)
      << text;
  // The other root's section survives the rewrite, and its escaped value still decodes the same
  // way.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, "Software\\Other", "level"), "%\n");
}

TEST_F(RegistryTest, DamagedStoreReadsAsEmptyAndIsNeverOverwritten) {
  // Four kinds of damage: a value before any header, a line without '=', a bad percent escape and
  // an unclosed header.
  const std::string damaged[] = {"name=value before any key\n",
                                 "[HKEY_CURRENT_USER\\A]\nno equals\n",
                                 "[HKEY_CURRENT_USER\\A]\nv=%zz\n", "[HKEY_CURRENT_USER\\A\nv=1\n"};
  for (const std::string& text : damaged) {
    // A valid section B follows the damage. Because B still reads as nullopt, one bad line makes
    // the whole file unreadable, not just that line.
    WriteText(store_, text + "[HKEY_CURRENT_USER\\B]\nv=1\n");
    EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "B", "v"), std::nullopt) << text;
    EXPECT_THROW(WriteRegistryString(RegistryRoot::kCurrentUser, "B", "w", "2"), KfsError);
    // The failed write leaves the file byte for byte as it was.
    EXPECT_EQ(ReadText(store_), text + "[HKEY_CURRENT_USER\\B]\nv=1\n");
  }
}

TEST_F(RegistryTest, WritingCreatesTheStoreDirectoryAndLeavesNoTemporaryFile) {
  // Neither "a" nor "a/b" exists yet, so the write has to create both directories.
  const std::string nested = dir_.File("a") + "/b/registry";
  test::ScopedEnvironment env("KIVOFS_REGISTRY", nested);
  WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\X", "v", "1");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\X", "v"), "1");
  // Only "registry" is in the directory, so any helper file used while writing is gone once the
  // write returns.
  EXPECT_EQ(FindFiles(dir_.File("a") + "/b/", "*"), std::vector<std::string>{"registry"});
}

TEST_F(RegistryTest, StorePathFollowsTheEnvironment) {
  // While KIVOFS_REGISTRY is set, its value is the store path, used as it is.
  EXPECT_EQ(RegistryStorePath(), store_);
  // An empty KIVOFS_REGISTRY counts as unset. The path then comes from XDG_CONFIG_HOME plus
  // "/kivofs/registry", and when that is empty too, from HOME plus "/.config/kivofs/registry".
  test::ScopedEnvironment noExplicit("KIVOFS_REGISTRY", "");
  test::ScopedEnvironment config("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(RegistryStorePath(), "/cfg/kivofs/registry");
  test::ScopedEnvironment noConfig("XDG_CONFIG_HOME", "");
  test::ScopedEnvironment home("HOME", "/home/u");
  EXPECT_EQ(RegistryStorePath(), "/home/u/.config/kivofs/registry");
}

// Off Windows, the "Personal" value under this key is supplied even when the store lacks it.
// Trace: with no XDG_DOCUMENTS_DIR and no Documents folder, it is HOME itself. Once HOME/Documents
// exists, it is that folder. With XDG_DOCUMENTS_DIR set, it is that variable. A value written to
// the store wins over all of these. Under kLocalMachine nothing is supplied.
TEST_F(RegistryTest, DocumentsFolderComesFromTheStoreElseTheUsersDirectories) {
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  test::ScopedEnvironment home("HOME", dir_.Path().string());
  test::ScopedEnvironment noXdg("XDG_DOCUMENTS_DIR", "");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, key, "Personal"), dir_.Path().string());
  CreateDirectories(dir_.File("Documents"));
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, key, "Personal"),
            dir_.File("Documents"));
  test::ScopedEnvironment xdg("XDG_DOCUMENTS_DIR", "/docs");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, key, "Personal"), "/docs");
  WriteRegistryString(RegistryRoot::kCurrentUser, key, "Personal", "/stored");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, key, "Personal"), "/stored");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, key, "Personal"), std::nullopt);
}

#else

// A REG_DWORD value is refused with KfsError rather than turned into text.
TEST_F(RegistryTest, ValuesOfOtherTypesAreRefused) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\kivoFS tests\\Types", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 5;
  // The number is written straight through the Windows API, so the code under test meets a value
  // type it did not write itself.
  RegSetValueExA(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof number);
  RegCloseKey(key);
  EXPECT_THROW(
      ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\kivoFS tests\\Types", "number"),
      KfsError);
}

// The value written straight into one view of the registry, or read from it.
void RawWrite(REGSAM view, const std::wstring& key, const std::wstring& name,
              const std::wstring& value) {
  HKEY handle = nullptr;
  // The key is created in local machine, in the view chosen by the caller's KEY_WOW64_* flag.
  // Because this is an ASSERT inside a void helper, a failure leaves only this helper, not the
  // test.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                            nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // For REG_SZ the size is in bytes and includes the closing wide NUL, hence (size + 1) *
  // sizeof(wchar_t).
  RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

std::wstring RawRead(REGSAM view, const std::wstring& key, const std::wstring& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) !=
      ERROR_SUCCESS)
    return L"<no key>";
  wchar_t buffer[256] = {};
  // The size given to the query is one wchar_t short of the buffer, so the zeroed last element is
  // never written and the result always ends in a NUL.
  DWORD size = sizeof buffer - sizeof(wchar_t);
  const LONG result = RegQueryValueExW(handle, name.c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS ? buffer : L"<no value>";
}

void RawDelete(REGSAM view, const std::wstring& key) {
  // RegDeleteKeyExW removes only the named leaf key in the given view. The shared parent key is
  // left in place.
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);
}

// The games' 32-bit installers write under WOW6432Node; a 64-bit kivoFS must
// look there first and write there too.
TEST_F(RegistryTest, TheGamesViewComesFirstAndIsWhereValuesAreWritten) {
  const std::wstring only32 = L"Software\\kivoFS tests\\Only 32";
  const std::wstring both = L"Software\\kivoFS tests\\Both";
  const std::wstring only64 = L"Software\\kivoFS tests\\Only 64";
  RawWrite(KEY_WOW64_32KEY, only32, L"Install Dir", L"C:\\Games\\KIVO 09");
  RawWrite(KEY_WOW64_32KEY, both, L"Install Dir", L"C:\\32");
  RawWrite(KEY_WOW64_64KEY, both, L"Install Dir", L"C:\\64");
  RawWrite(KEY_WOW64_64KEY, only64, L"Install Dir", L"C:\\\x65E5\x672C");
  // The value exists only in the 32-bit view. Source reports which view it came from.
  const RegistryReading found = ReadRegistryValue(RegistryRoot::kLocalMachine,
                                                  "Software\\kivoFS tests\\Only 32", "Install Dir");
  EXPECT_EQ(found.Value, "C:\\Games\\KIVO 09");
  EXPECT_EQ(found.Source, "32-bit view");
  // When both views hold the value, the 32-bit one wins.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, "Software\\kivoFS tests\\Both",
                               "Install Dir"),
            "C:\\32");
  // With nothing in the 32-bit view, the read falls back to the 64-bit view. Non-ASCII characters
  // in the wide value come back as UTF-8 bytes.
  const RegistryReading wide = ReadRegistryValue(RegistryRoot::kLocalMachine,
                                                 "Software\\kivoFS tests\\Only 64", "Install Dir");
  EXPECT_EQ(wide.Value, "C:\\\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(wide.Source, "64-bit view");

  const std::wstring written = L"Software\\kivoFS tests\\\x65E5\x672C";
  // The key, name and value are passed as UTF-8. The raw read below finds them in the 32-bit view
  // under their wide forms, which shows both where writes go and that they are converted.
  WriteRegistryString(RegistryRoot::kLocalMachine,
                      "Software\\kivoFS tests\\\xE6\x97\xA5\xE6\x9C\xAC", "\xC3\xA9t\xC3\xA9",
                      "D:\\\xC3\xA9quipe");
  EXPECT_EQ(RawRead(KEY_WOW64_32KEY, written, L"\x00E9t\x00E9"), L"D:\\\x00E9quipe");
  // The created keys are deleted from the view each one was written to.
  for (const std::wstring& key : {only32, both, written}) RawDelete(KEY_WOW64_32KEY, key);
  for (const std::wstring& key : {both, only64}) RawDelete(KEY_WOW64_64KEY, key);
}

#endif

}  // namespace
}  // namespace kfs::platform
