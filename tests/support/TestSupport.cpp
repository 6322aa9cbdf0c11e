/*
 * Scaffolding shared by the tests: unique temporary directories that remove themselves, scoped
 * changes to the current directory and to environment variables, whole-file reads and writes that
 * throw on failure, and a way to run a built program with its standard output and error captured.
 * Each scoped helper restores what it changed in its destructor, so nesting them works. One hidden
 * global points the registry store at a scratch directory before any test runs, and that store
 * lasts until the program exits.
 */
#include "tests/support/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/Files.h"
#include "platform/Paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kfs::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  // The counter keeps names distinct within one process, and the random part keeps them distinct
  // across test programs running side by side.
  static std::atomic<int> counter{0};
  std::random_device seed;
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    path_ = base / ("kivofs_test_" + std::to_string(seed()) + "_" + std::to_string(counter++));
    // create_directory returns false when the name already exists, so the loop simply tries the
    // next name.
    if (fs::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner rights are added back first so that a test which made the tree read-only still gets it
  // removed. Errors are ignored so the destructor never throws.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const {
  return (path_ / name).string();
}

namespace {

void SetEnvironment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

void UnsetEnvironment(const std::string& name) {
#ifdef _WIN32
  _putenv_s(name.c_str(), "");
#else
  unsetenv(name.c_str());
#endif
}

// No test program may read or change the user's registry store: they all
// start with a scratch one (off Windows; there the registry of the test
// prefix serves).
struct ScratchRegistryStore {
  // dir is constructed before this body runs, so its path is valid here; the variable is set
  // during static initialisation, before main.
  ScratchRegistryStore() { SetEnvironment("KIVOFS_REGISTRY", dir.File("registry")); }
  TempDir dir;
} g_scratchRegistryStore;

}  // namespace

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& dir)
    : old_(std::filesystem::current_path()) {
  // The directory is created first, so the change cannot fail just because it does not exist yet.
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
  std::error_code ignored;
  // The non-throwing overload is used because this runs in a destructor.
  std::filesystem::current_path(old_, ignored);
}

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value)
    : name_(name) {
  // Whether the variable existed at all is recorded apart from its value, so one that was set to
  // an empty string comes back set, not removed.
  if (const char* old = std::getenv(name.c_str())) {
    old_ = old;
    hadOld_ = true;
  }
  SetEnvironment(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (hadOld_)
    SetEnvironment(name_, old_);
  else
    UnsetEnvironment(name_);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Reads the whole stream as raw bytes; an empty file gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // trunc replaces any old content; the stream state is checked only after the write, which covers
  // both a failed open and a failed write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string BuiltProgram(const std::string& name) {
#ifdef _WIN32
  // Built programs are expected in the directory of the running test executable.
  return ExtractFilePath(platform::ExecutablePath()) + name + ".exe";
#else
  return ExtractFilePath(platform::ExecutablePath()) + name;
#endif
}

#ifdef _WIN32

namespace {

// Quotes one argument so that the C runtime's parser gives it back unchanged.
std::string QuoteArgument(const std::string& arg) {
  // An argument with no space, tab or quote needs no quoting; an empty one must still become "" to
  // keep its place.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only in front of a quote: they are doubled and one more escapes the quote.
    // For a"b written as a\"b, the one backslash becomes three, giving a\\\"b.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes come right before the closing quote and so are doubled: "my dir\" becomes
  // "my dir\\".
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

HANDLE InheritableFile(const std::string& path) {
  // bInheritHandle is TRUE, so the child receives these handles as its output and error;
  // CREATE_ALWAYS empties a file that already exists.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd) {
  TempDir capture;
  const std::string outPath = capture.File("stdout");
  const std::string errPath = capture.File("stderr");
  ProcessResult result;
  {
    HANDLE out = InheritableFile(outPath);
    HANDLE err = InheritableFile(errPath);
    std::string commandLine = QuoteArgument(program);
    for (const std::string& arg : args) commandLine += " " + QuoteArgument(arg);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Handle inheritance is switched on, or the child could not use the capture handles.
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, cwd.c_str(), &startup, &process);
    // The parent closes its copies right away; only the child then holds the files open while it
    // runs.
    CloseHandle(out);
    CloseHandle(err);
    // Both handles are already closed when this throws.
    if (!started) throw std::runtime_error("cannot start " + program);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The scope ends here so that every handle is closed before the capture files are read back.
    result.ExitCode = static_cast<int>(code);
  }
  result.Stdout = ReadText(outPath);
  result.Stderr = ReadText(errPath);
  return result;
}

#else

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd) {
  TempDir capture;
  const std::string outPath = capture.File("stdout");
  const std::string errPath = capture.File("stderr");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The files are opened in the child, so the parent never holds them.
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Any failure to redirect or to change directory gives exit code 127, the same as a failed
    // exec.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(cwd.c_str()) != 0)
      _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // waitpid is called again until it reports the child, for example after a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0) {
  }
  ProcessResult result;
  // A child killed by a signal reports 128 plus the signal number, so SIGKILL gives 137.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.Stdout = ReadText(outPath);
  result.Stderr = ReadText(errPath);
  return result;
}

#endif

}  // namespace kfs::test
