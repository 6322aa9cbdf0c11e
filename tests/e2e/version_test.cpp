// The version is set once, in the build. It must reach the banner and, on
// Windows, the file properties of the programs and the window library.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <vector>

#include "platform/Paths.h"
#include "tests/e2e/E2eFixture.h"

namespace kfs::test {
namespace {

TEST_F(ProgramTest, VersionLineShowsTheBuildsVersion) {
  const ProcessResult result = Run({"--version"});
  EXPECT_EQ(result.ExitCode, 0);
  // Adjacent string literals join the three build macros into a single expected banner.
  const std::string expected =
      "kivoFS v." KIVOFS_TEST_VERSION " [" KIVOFS_TEST_VERSION_DATE "] " KIVOFS_TEST_VERSION_STATUS;
  // rfind with position 0 matches only at the start, so this checks that stdout begins with the
  // banner.
  EXPECT_EQ(result.Stdout.rfind(expected, 0), 0u) << result.Stdout;
}

#ifdef _WIN32

// Reads one string from the version resource's string table. It returns "" when the query fails or
// the value is empty. The text is copied out of the info buffer before returning.
std::string StringValue(const std::vector<char>& info, const std::string& name) {
  void* value = nullptr;
  UINT size = 0;
  const std::string path = "\\StringFileInfo\\040904B0\\" + name;
  if (!VerQueryValueA(info.data(), path.c_str(), &value, &size) || size == 0) return "";
  return static_cast<const char*>(value);
}

TEST(VersionResourceTest, ProgramsAndLibraryCarryTheVersion) {
  // The two programs and the library are looked for in the directory of the built kivoFS program.
  const std::string dir = ExtractFilePath(BuiltProgram("kivoFS"));
  for (const std::string file : {"kivoFS.exe", "kivoFSw.exe", "kfspbar.dll"}) {
    SCOPED_TRACE(file);
    const std::string path = dir + file;
    DWORD ignored = 0;
    // A size of 0 means the file has no version resource, so the test stops there.
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
    EXPECT_EQ(StringValue(info, "ProductName"), "kivoFS");
    EXPECT_EQ(StringValue(info, "FileVersion"), KIVOFS_TEST_VERSION);
    EXPECT_EQ(StringValue(info, "OriginalFilename"), file);
    EXPECT_NE(StringValue(info, "FileDescription"), "");

    // The fixed-size block holds the numeric version, separate from the string table.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    ASSERT_GE(fixedSize, sizeof(VS_FIXEDFILEINFO));
    // Major, minor and build come from the high and low words. For example, version "1.2.3" needs
    // dwFileVersionMS = 0x00010002 and the high word of LS = 3. The low word of LS is not
    // compared.
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, KIVOFS_TEST_VERSION);
  }
}

#endif

}  // namespace
}  // namespace kfs::test
