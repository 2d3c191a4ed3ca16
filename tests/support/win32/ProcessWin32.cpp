#include <windows.h>

#include <algorithm>
#include <cstring>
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
class OwnedHandle final {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void Reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

// Reads the pipe into bytes until its writers have all gone or limit bytes have come, then closes
// it, so that a writer still running sees its reader leave.
void ReadPipe(OwnedHandle& pipe, std::string& bytes, std::size_t limit) {
  char chunk[4096];
  DWORD got = 0;
  while (bytes.size() < limit) {
    const auto want = static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, limit - bytes.size()));
    if (!ReadFile(pipe.get(), chunk, want, &got, nullptr) || got == 0) break;
    bytes.append(chunk, got);
  }
  pipe.Reset();
}

// The environment block of this process with variables ("NAME=value") over it, as
// CreateProcessA takes it: each entry NUL-terminated, the block ended by one more NUL.
std::string EnvironmentBlock(const std::vector<std::string>& variables) {
  std::string block;
  char* own = GetEnvironmentStringsA();
  for (const char* entry = own; entry != nullptr && *entry != '\0';
       entry += std::strlen(entry) + 1) {
    const std::string variable = entry;
    bool overridden = false;
    for (const std::string& extra : variables) {
      const std::size_t name = extra.find('=') + 1;
      overridden = overridden || _strnicmp(variable.c_str(), extra.c_str(), name) == 0;
    }
    if (!overridden) block += variable + '\0';
  }
  if (own != nullptr) FreeEnvironmentStringsA(own);
  for (const std::string& extra : variables) block += extra + '\0';
  block += '\0';
  return block;
}

}  // namespace

// A manual-reset event: each child starts suspended and is resumed once it is set.
struct StartGate::Host {
  HANDLE event = nullptr;
};

StartGate::StartGate() : host_(new Host) {
  host_->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (host_->event == nullptr) throw std::runtime_error("CreateEventA failed");
}

StartGate::~StartGate() { CloseHandle(host_->event); }

void StartGate::Open() { SetEvent(host_->event); }

bool HostIsPosix() { return false; }

std::string WhyNoDevice(const std::string& device) {
  return "a Windows host has no " + device + " to see in place of a file";
}

int RunWithDevices(const std::vector<DeviceAt>& /*devices*/, const std::function<int()>& /*body*/) {
  throw std::runtime_error("devices need a POSIX host");
}

bool RunsAsRoot() { return false; }

bool UnderEmulator() { return false; }

bool UnderValgrind() { return false; }

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir, const ProcessOptions& options) {
  if (options.stderrTo == StderrTo::kTerminal || !options.closedDescriptors.empty() ||
      options.addressSpaceLimit != 0 || options.stdoutDescriptor >= 0 || options.userId >= 0 ||
      !options.devices.empty() || !options.stdoutPath.empty()) {
    throw std::runtime_error(
        "a terminal, descriptors, limits, other users and devices need a POSIX host");
  }
  // The program name is parsed by simpler rules than the arguments: plain quotes, no escapes.
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& arg : args) commandLine += " " + QuoteArgument(arg);

  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;

  // The end of each pipe that stays with the test is not inherited.
  const auto makePipe = [&inheritable](OwnedHandle& readEnd, OwnedHandle& writeEnd,
                                       bool testReads) {
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &inheritable, 0) ||
        !SetHandleInformation(testReads ? readEnd.get() : writeEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
      throw std::runtime_error("CreatePipe failed");
    }
  };
  OwnedHandle outRead;
  OwnedHandle outWrite;
  makePipe(outRead, outWrite, true);
  if (options.stdoutReadLimit == 0) outRead.Reset();

  OwnedHandle errRead;
  OwnedHandle errWrite;
  if (options.stderrTo == StderrTo::kPipe) {
    makePipe(errRead, errWrite, true);
  }

  OwnedHandle input;
  if (options.stdinFrom == StdinFrom::kPipe) {
    OwnedHandle feed;
    makePipe(input, feed, false);
    const std::string& bytes = options.stdinSource;
    DWORD written = 0;
    if (bytes.size() > 4096 ||
        !WriteFile(feed.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
      throw std::runtime_error("standard input does not fit in a pipe");
    }
  } else {
    const std::string path = options.stdinFrom == StdinFrom::kFile ? options.stdinSource : "NUL";
    input.Reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (input.get() == INVALID_HANDLE_VALUE) {
      throw std::runtime_error("cannot open standard input " + path);
    }
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = outWrite.get();
  startup.hStdError =
      options.stderrTo == StderrTo::kPipe ? errWrite.get() : GetStdHandle(STD_ERROR_HANDLE);

  // A gated child starts suspended, and goes on once the gate opens.
  const DWORD flags = options.startGate != nullptr ? CREATE_SUSPENDED : 0;
  std::string environment =
      options.environment.empty() ? std::string() : EnvironmentBlock(options.environment);
  PROCESS_INFORMATION info{};
  // Under a heavily loaded Wine a start now and then fails for no reason of the program's own;
  // a few more tries keep that from passing for a result of the tool.
  DWORD startError = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags,
                       environment.empty() ? nullptr : &environment[0], workDir.c_str(), &startup,
                       &info)) {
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
  // Only the child may hold the write ends now, so the pipes end when the child does.
  outWrite.Reset();
  errWrite.Reset();
  input.Reset();
  if (options.onStarted) options.onStarted(static_cast<long>(info.dwProcessId));
  if (options.startGate != nullptr) {
    WaitForSingleObject(options.startGate->GetHost().event, INFINITE);
    ResumeThread(thread.get());
  }

  ProcessResult result;
  // Each stream has a reader of its own, so neither fills up while the other is awaited.
  std::thread outReader;
  if (outRead.get() != nullptr) {
    outReader = std::thread(ReadPipe, std::ref(outRead), std::ref(result.stdoutBytes),
                            options.stdoutReadLimit);
  }
  std::thread errReader;
  if (errRead.get() != nullptr) {
    errReader = std::thread(ReadPipe, std::ref(errRead), std::ref(result.stderrBytes), kReadAll);
  }
  const DWORD wait =
      options.timeoutSeconds > 0 ? static_cast<DWORD>(options.timeoutSeconds * 1000) : INFINITE;
  if (WaitForSingleObject(process.get(), wait) == WAIT_TIMEOUT) {
    // Only the child this run started is ended, through its own handle.
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    result.timedOut = true;
  }
  if (outReader.joinable()) outReader.join();
  if (errReader.joinable()) errReader.join();
  DWORD code = 0;
  if (!result.timedOut && GetExitCodeProcess(process.get(), &code)) {
    result.exitStatus = static_cast<int>(code);
  }
  return result;
}

}  // namespace testing_support
