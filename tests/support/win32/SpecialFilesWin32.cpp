#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

#include "tests/support/SpecialFiles.h"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Milliseconds left until deadline, at least 0.
DWORD MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The clamp matters because a deadline 1 ms past gives -1, which as a DWORD is 0xFFFFFFFF, the
  // value of INFINITE. A remainder under 1 ms also counts as 0.
  return left > 0 ? static_cast<DWORD>(left) : 0;
}

// A name no other pipe of this machine has.
std::string UniquePipeName() {
  // The process id separates test processes running side by side; the atomic counter separates
  // pipes within one process.
  static std::atomic<unsigned> made{0};
  return "\\\\.\\pipe\\quorlex-test-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(made++);
}

}  // namespace

// The server end of the pipe, and the wait for its one client.
struct NamedPipe::Host {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE connected = nullptr;  // an event, set once the client has connected
  // The system writes to this while the connect is pending, so it must keep its address; it lives
  // in the heap-allocated Host for that reason.
  OVERLAPPED connecting{};

  // Waits for the client until deadline; whether it has connected.
  bool AwaitClient(Clock::time_point deadline) {
    if (pipe == INVALID_HANDLE_VALUE) return false;
    if (WaitForSingleObject(connected, MillisecondsLeft(deadline)) != WAIT_OBJECT_0) return false;
    DWORD unused = 0;
    // A client that has already gone still counts: its bytes may be waiting.
    return GetOverlappedResult(pipe, &connecting, &unused, FALSE) ||
           GetLastError() == ERROR_NO_DATA || GetLastError() == ERROR_PIPE_CONNECTED;
  }

  // Reads at most size bytes into buffer, waiting until deadline; the count, 0 at the end.
  DWORD Read(char* buffer, DWORD size, Clock::time_point deadline) {
    OVERLAPPED reading{};
    reading.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, size, &got, &reading)) {
      if (GetLastError() != ERROR_IO_PENDING) {
        got = 0;
      } else if (WaitForSingleObject(reading.hEvent, MillisecondsLeft(deadline)) != WAIT_OBJECT_0) {
        CancelIo(pipe);
        // Cancelling only requests an end. The TRUE makes this wait until the read has really
        // finished, because the system may use the caller's buffer and the local OVERLAPPED until
        // then.
        GetOverlappedResult(pipe, &reading, &got, TRUE);
        got = 0;
      } else if (!GetOverlappedResult(pipe, &reading, &got, FALSE)) {
        got = 0;
      }
    }
    CloseHandle(reading.hEvent);
    return got;
  }

  void Close() {
    if (pipe != INVALID_HANDLE_VALUE) {
      CancelIo(pipe);
      CloseHandle(pipe);
    }
    pipe = INVALID_HANDLE_VALUE;
  }
};

NamedPipe::NamedPipe(const std::filesystem::path& /*dir*/, PipeUse use)
    : path_(UniquePipeName()), host_(new Host) {
  // One instance with a small buffer, so that a writer soon waits for the test.
  const DWORD direction =
      use == PipeUse::kProgramWrites ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND;
  host_->pipe =
      CreateNamedPipeA(path_.c_str(), direction | FILE_FLAG_OVERLAPPED,
                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  // Manual reset keeps the event set after the first successful wait, so every later AwaitClient
  // call passes at once.
  host_->connected = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (host_->pipe == INVALID_HANDLE_VALUE || host_->connected == nullptr) {
    throw std::runtime_error("cannot make the named pipe " + path_);
  }
  host_->connecting.hEvent = host_->connected;
  if (!ConnectNamedPipe(host_->pipe, &host_->connecting)) {
    const DWORD error = GetLastError();
    // A client that opened the pipe before this call leaves no pending operation to signal the
    // event, so it is set by hand; otherwise AwaitClient would sit out its whole deadline.
    if (error == ERROR_PIPE_CONNECTED) SetEvent(host_->connected);
    if (error != ERROR_IO_PENDING && error != ERROR_PIPE_CONNECTED) {
      throw std::runtime_error("cannot listen on the named pipe " + path_);
    }
  }
}

NamedPipe::~NamedPipe() {
  host_->Close();
  CloseHandle(host_->connected);
  delete host_;
}

bool NamedPipe::WaitForBytes(double seconds) {
  const auto deadline = After(seconds);
  if (!host_->AwaitClient(deadline)) return false;
  for (;;) {
    DWORD waiting = 0;
    // The peek leaves the bytes in the pipe for a later read. It fails once the client has gone
    // and nothing is left, which ends the wait before the deadline.
    if (!PeekNamedPipe(host_->pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
    if (waiting > 0) return true;
    if (MillisecondsLeft(deadline) == 0) return false;
    Sleep(10);
  }
}

void NamedPipe::EndWriting() {
  // The pipe's one instance is busy while the program holds it, and then this open fails.
  const HANDLE client =
      CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
}

std::string NamedPipe::ReadOnceAndClose(double seconds) {
  const auto deadline = After(seconds);
  std::string bytes;
  if (host_->AwaitClient(deadline)) {
    char chunk[4096];
    bytes.assign(chunk, host_->Read(chunk, sizeof chunk, deadline));
  }
  // Closing happens even when no client came or nothing was read. Host::Close resets the handle,
  // so the destructor's second call does nothing.
  host_->Close();
  return bytes;
}

std::string NamedPipe::ReadToEnd(double seconds) {
  const auto deadline = After(seconds);
  std::string bytes;
  if (!host_->AwaitClient(deadline)) return bytes;
  char chunk[65536];
  while (MillisecondsLeft(deadline) > 0) {
    const DWORD got = host_->Read(chunk, sizeof chunk, deadline);
    // End of data, a failed read and an expired deadline all arrive as 0, so the caller gets
    // whatever was collected up to then.
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  return bytes;
}

std::size_t NamedPipe::ReadSlowly(char* buffer, std::size_t capacity, std::size_t piece,
                                  double pauseSeconds, double seconds) {
  const auto deadline = After(seconds);
  std::size_t done = 0;
  if (!host_->AwaitClient(deadline)) return done;
  while (done < capacity && MillisecondsLeft(deadline) > 0) {
    const auto length = static_cast<DWORD>(std::min<std::size_t>({piece, capacity - done, 65536}));
    const DWORD got = host_->Read(buffer + done, length, deadline);
    if (got == 0) break;
    done += got;
    Sleep(static_cast<DWORD>(pauseSeconds * 1000));
  }
  // A writer with more to write than the buffer takes fails at its next write, rather than wait
  // for ever on a pipe that nobody reads.
  if (done == capacity) host_->Close();
  return done;
}

SmallFileSystem::SmallFileSystem(std::size_t /*bytes*/)
    : whyNot_("a Windows test cannot mount a small file system of its own") {}

SmallFileSystem::~SmallFileSystem() = default;

void SmallFileSystem::Fill() const {}

}  // namespace testing_support
