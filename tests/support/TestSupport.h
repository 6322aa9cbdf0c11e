// Helpers for the tests: scratch directories, whole-file I/O and running the
// built programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kfs::test {

// A fresh directory under the system's temporary directory, deleted with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Path of a file in the directory, as an 8-bit native string.
  std::string File(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// Makes dir (created when missing) the working directory for the life of the
// object, then goes back to the previous one.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& dir);
  ~ScopedCurrentDirectory();
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

// Sets an environment variable for the life of the object, then restores it.
// The registry store file of the tests (KIVOFS_REGISTRY) is set this way;
// child processes inherit it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const std::string& name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool hadOld_ = false;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);

struct ProcessResult {
  int ExitCode = -1;
  std::string Stdout;
  std::string Stderr;
};

// Path of a program built beside the test executable ("kivoFS", "kivoFSw").
std::string BuiltProgram(const std::string& name);
// Runs program with args in the working directory cwd and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd);

}  // namespace kfs::test
