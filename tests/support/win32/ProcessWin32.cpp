#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/Process.h"

namespace testing_support {

namespace {

// One argument as the C runtime's command-line parser gives it back unchanged: quoted when it is
// empty or holds blanks or quotes, with each quote escaped and the backslashes before a quote, or
// before the closing quote, doubled.
std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

// Closes a handle when it goes out of scope.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void Reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir) {
  // The program name is parsed by simpler rules than the arguments: plain quotes, no escapes.
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& arg : args) commandLine += " " + QuoteArgument(arg);

  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;

  OwnedHandle readEnd;
  OwnedHandle writeEnd;
  OwnedHandle errorReadEnd;
  OwnedHandle errorWriteEnd;
  if (!CreatePipe(readEnd.out(), writeEnd.out(), &inheritable, 0) ||
      !SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0) ||
      !CreatePipe(errorReadEnd.out(), errorWriteEnd.out(), &inheritable, 0) ||
      !SetHandleInformation(errorReadEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  OwnedHandle nothing(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (nothing.get() == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open NUL");

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing.get();
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = errorWriteEnd.get();

  PROCESS_INFORMATION info{};
  // Under a heavily loaded Wine a start now and then fails for no reason of the program's own;
  // a few more tries keep that from passing for a result of the tool.
  DWORD startError = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                       workDir.c_str(), &startup, &info)) {
      startError = ERROR_SUCCESS;
      break;
    }
    startError = GetLastError();
    Sleep(200);
  }
  if (startError != ERROR_SUCCESS) {
    throw std::runtime_error("CreateProcessA failed for " + program + " (error " +
                             std::to_string(startError) + ")");
  }
  OwnedHandle process(info.hProcess);
  OwnedHandle thread(info.hThread);
  // Only the child may hold the write end now, so the pipe ends when the child does.
  writeEnd.Reset();
  errorWriteEnd.Reset();
  nothing.Reset();

  ProcessResult result;
  auto drain = [](HANDLE from, std::string& into) {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(from, chunk, sizeof chunk, &got, nullptr) && got > 0) into.append(chunk, got);
  };
  // Standard error is drained beside standard output, so a child that writes much to one never
  // blocks.
  std::thread errors(drain, errorReadEnd.get(), std::ref(result.stderrBytes));
  drain(readEnd.get(), result.stdoutBytes);
  errors.join();
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.get(), &code)) result.exitStatus = static_cast<int>(code);
  return result;
}

}  // namespace testing_support
