// Registry values: the real registry on Windows, the store file elsewhere.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include "common/Error.h"
#include "platform/Files.h"
#include "tests/support/TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kfs::platform {
namespace {

using test::ReadText;
using test::WriteText;

class RegistryTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string store_ = dir_.File("registry");
  test::ScopedEnvironment env_{"KIVOFS_REGISTRY", store_};
};

TEST_F(RegistryTest, WrittenValuesReadBackAndReplaceEarlierOnes) {
  const std::string key = "Software\\kivoFS tests\\Round trip";
  const std::string texts[] = {"plain",           "",          " blanks at both ends ",
                               "50% = half; [x]", "tab\there", "line\r\nbreak",
                               "\xE9t\xE9"};
  for (const std::string& text : texts) {
    WriteRegistryString(RegistryRoot::kCurrentUser, key, "value", text);
    EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, key, "value"), text) << text;
  }
  WriteRegistryString(RegistryRoot::kCurrentUser, key, "=odd [name]", "v");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, key, "=odd [name]"), "v");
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
  EXPECT_EQ(RegistryRootByName("hkey_current_user"), std::nullopt);
}

#ifndef _WIN32

TEST_F(RegistryTest, StoreIsATextFileAPersonCanEdit) {
  WriteText(store_,
            "; mine\n[HKEY_CURRENT_USER\\Software\\Game]\n  Install Dir = /games/x \n"
            "[HKEY_LOCAL_MACHINE\\\\Software\\Other\\]\nlevel=%25%0A\n");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\Game", "Install Dir"),
            "/games/x");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, "Software\\Other", "level"), "%\n");
  WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\Game", "added", " x=y ");
  const std::string text = ReadText(store_);
  EXPECT_NE(
      text.find("[HKEY_CURRENT_USER\\Software\\Game]\nInstall Dir=/games/x\nadded=%20x=y%20\n"),
      std::string::npos)
      << text;
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, "Software\\Other", "level"), "%\n");
}

TEST_F(RegistryTest, DamagedStoreReadsAsEmptyAndIsNeverOverwritten) {
  const std::string damaged[] = {"name=value before any key\n",
                                 "[HKEY_CURRENT_USER\\A]\nno equals\n",
                                 "[HKEY_CURRENT_USER\\A]\nv=%zz\n", "[HKEY_CURRENT_USER\\A\nv=1\n"};
  for (const std::string& text : damaged) {
    WriteText(store_, text + "[HKEY_CURRENT_USER\\B]\nv=1\n");
    EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "B", "v"), std::nullopt) << text;
    EXPECT_THROW(WriteRegistryString(RegistryRoot::kCurrentUser, "B", "w", "2"), KfsError);
    EXPECT_EQ(ReadText(store_), text + "[HKEY_CURRENT_USER\\B]\nv=1\n");
  }
}

TEST_F(RegistryTest, WritingCreatesTheStoreDirectoryAndLeavesNoTemporaryFile) {
  const std::string nested = dir_.File("a") + "/b/registry";
  test::ScopedEnvironment env("KIVOFS_REGISTRY", nested);
  WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\X", "v", "1");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\X", "v"), "1");
  EXPECT_EQ(FindFiles(dir_.File("a") + "/b/", "*"), std::vector<std::string>{"registry"});
}

TEST_F(RegistryTest, StorePathFollowsTheEnvironment) {
  EXPECT_EQ(RegistryStorePath(), store_);
  test::ScopedEnvironment noExplicit("KIVOFS_REGISTRY", "");
  test::ScopedEnvironment config("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(RegistryStorePath(), "/cfg/kivofs/registry");
  test::ScopedEnvironment noConfig("XDG_CONFIG_HOME", "");
  test::ScopedEnvironment home("HOME", "/home/u");
  EXPECT_EQ(RegistryStorePath(), "/home/u/.config/kivofs/registry");
}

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

TEST_F(RegistryTest, ValuesOfOtherTypesAreRefused) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\kivoFS tests\\Types", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD number = 5;
  RegSetValueExA(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof number);
  RegCloseKey(key);
  EXPECT_THROW(
      ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\kivoFS tests\\Types", "number"),
      KfsError);
}

#endif

}  // namespace
}  // namespace kfs::platform
