// Windows: file names in any letters and paths beyond the classic 260
// characters, given on the command line and in scripts.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/TextEncoding.h"
#include "tests/e2e/E2eFixture.h"

namespace kfs::test {
namespace {

namespace fs = std::filesystem;

// Copies the UTF-8 bytes of a path into a std::string, the form the program takes on its command
// line.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The reverse of Utf8: it treats the bytes as UTF-8 so that non-ASCII names become real wide
// paths.
fs::path FromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// Binary mode, so the bytes are written without any newline translation.
void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Reads the whole file. A file that cannot be opened gives an empty string.
std::string Get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WidePathTest : public ProgramTest {};

// Creates an archive from a wildcard, lists it to a file and extracts to another non-ASCII name.
// The name must survive unchanged in the log, the list and the output.
TEST_F(WidePathTest, NamesInAnyLettersGoInAndOutAsUtf8) {
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xBC.txt";  // "日本 ü.txt"
  const fs::path dir = work_.Path() / FromUtf8("\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0");  // "игра"
  fs::create_directories(dir);
  Put(dir / FromUtf8(name), "letters");
  const std::string big = Utf8(dir / FromUtf8("\xE6\x97\xA5.big"));
  // The wildcard is joined with a backslash because this test runs only on Windows.
  ProcessResult result = Run({"-createbig", big, Utf8(dir) + "\\*.txt"});
  ASSERT_EQ(result.ExitCode, 0) << Log();
  EXPECT_NE(Log().find(name), std::string::npos) << Log();  // the log is UTF-8
  ASSERT_EQ(Run({"-l", big, "list.txt"}).ExitCode, 0);
  EXPECT_NE(Get(work_.Path() / "list.txt").find(name), std::string::npos);
  const fs::path out = dir / FromUtf8("\xC3\xA9quipe.txt");  // "équipe.txt"
  result = Run({"-e", big, name, Utf8(out)});
  EXPECT_EQ(result.ExitCode, 0) << Log();
  EXPECT_EQ(Get(out), "letters");
}

TEST_F(WidePathTest, PathsLongerThanTheClassicLimitWork) {
  fs::path dir = work_.Path();
  // Four nested 70-character directories add 4 × 71 = 284 characters to the work path, so the full
  // path passes 300.
  for (char c = 'a'; c < 'e'; ++c) dir /= std::string(70, c);
  ASSERT_GT(Utf8(dir).size(), 300u);
  fs::create_directories(dir);
  Put(dir / "file.txt", "long");
  const std::string big = Utf8(dir / "long.big");
  ProcessResult result = Run({"-createbig", big, Utf8(dir / "file.txt")});
  ASSERT_EQ(result.ExitCode, 0) << Log();
  result = Run({"-e", big, "file.txt", Utf8(dir / "copy.txt")});
  EXPECT_EQ(result.ExitCode, 0) << Log();
  EXPECT_EQ(Get(dir / "copy.txt"), "long");
}

// Scripts written for earlier versions are in the ANSI code page.
TEST_F(WidePathTest, ScriptThatIsNoUtf8IsReadInTheAnsiCodePage) {
  // A single byte above 127, which is not valid UTF-8 by itself, so the program must fall back to
  // the ANSI code page.
  const std::string ansiName = "caf\xE9.txt";
  const std::string name = platform::AnsiToUtf8(ansiName);
  // If the conversion left the name unchanged, the test would not tell the two readings apart.
  ASSERT_NE(name, ansiName);
  Put(work_.Path() / FromUtf8(name), "ansi");
  // The file exists under its UTF-8 name, while the script names it in ANSI bytes. Adding it
  // succeeds only if the script is read in the ANSI code page.
  Put(work_.Path() / "script.txt", "createbig out.big, x\r\n-a *, " + ansiName + ", x\r\n");
  const ProcessResult result = Run({"script.txt"});
  ASSERT_EQ(result.ExitCode, 0) << Log();
  ASSERT_EQ(Run({"-l", "out.big", "list.txt"}).ExitCode, 0);
  EXPECT_NE(Get(work_.Path() / "list.txt").find(name), std::string::npos);
}

}  // namespace
}  // namespace kfs::test
#endif
