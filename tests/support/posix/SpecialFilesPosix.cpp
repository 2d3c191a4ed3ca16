#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/SpecialFiles.h"

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, at least 0.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

Clock::time_point After(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// The FIFO's reading end, open without waiting for a writer.
struct NamedPipe::Host {
  int fd = -1;
};

NamedPipe::NamedPipe(const std::filesystem::path& dir, PipeUse use)
    : path_((dir / "pipe").string()), host_(new Host) {
  if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_);
  // Holding the reading end from the start lets the program's open for writing go on at once.
  if (use == PipeUse::kProgramWrites) {
    host_->fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (host_->fd < 0) throw std::runtime_error("cannot open " + path_);
  }
}

NamedPipe::~NamedPipe() {
  if (host_->fd >= 0) close(host_->fd);
  delete host_;
  unlink(path_.c_str());
}

bool NamedPipe::WaitForBytes(double seconds) {
  if (host_->fd < 0) return false;
  const auto deadline = After(seconds);
  // Until a writer has come, the FIFO reads as ended; so only bytes that wait count, or a hang-up,
  // which says that a writer came and went with nothing left to read.
  for (;;) {
    pollfd ready{host_->fd, POLLIN, 0};
    const int got = poll(&ready, 1, std::min(MillisecondsLeft(deadline), 20));
    if (got > 0 && (ready.revents & POLLIN) != 0) return true;
    if (got > 0 && (ready.revents & POLLHUP) != 0) return false;
    if (got < 0 && errno != EINTR) return false;
    if (MillisecondsLeft(deadline) == 0) return false;
  }
}

void NamedPipe::EndWriting() {
  // Opening for writing without waiting finds the test's reading end, if it has one.
  const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) close(fd);
}

std::string NamedPipe::ReadOnceAndClose(double seconds) {
  std::string bytes;
  if (WaitForBytes(seconds)) {
    char chunk[4096];
    const ssize_t got = read(host_->fd, chunk, sizeof chunk);
    if (got > 0) bytes.assign(chunk, static_cast<std::size_t>(got));
  }
  if (host_->fd >= 0) close(host_->fd);
  host_->fd = -1;
  return bytes;
}

std::string NamedPipe::ReadToEnd(double seconds) {
  std::string bytes;
  // One deadline for the wait and the reads, so the whole call ends within seconds.
  const auto deadline = After(seconds);
  if (!WaitForBytes(seconds)) return bytes;
  char chunk[65536];
  while (MillisecondsLeft(deadline) > 0) {
    const ssize_t got = read(host_->fd, chunk, sizeof chunk);
    if (got > 0) {
      bytes.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EAGAIN) {
      pollfd ready{host_->fd, POLLIN, 0};
      poll(&ready, 1, std::min(MillisecondsLeft(deadline), 100));
      continue;
    }
    // The end: the writer, which has written, has closed its end; or the read failed.
    if (got == 0 || errno != EINTR) break;
  }
  return bytes;
}

std::size_t NamedPipe::ReadSlowly(char* buffer, std::size_t capacity, std::size_t piece,
                                  double pauseSeconds, double seconds) {
  std::size_t done = 0;
  const auto deadline = After(seconds);
  if (!WaitForBytes(seconds)) return done;
  while (done < capacity && MillisecondsLeft(deadline) > 0) {
    const ssize_t got = read(host_->fd, buffer + done, std::min(piece, capacity - done));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      std::this_thread::sleep_for(std::chrono::duration<double>(pauseSeconds));
      continue;
    }
    if (got < 0 && errno == EAGAIN) {
      pollfd ready{host_->fd, POLLIN, 0};
      poll(&ready, 1, std::min(MillisecondsLeft(deadline), 100));
      continue;
    }
    if (got == 0 || errno != EINTR) break;
  }
  // A writer with more to write than the buffer takes fails at its next write, rather than wait
  // for ever on a pipe that nobody reads.
  if (done == capacity) {
    close(host_->fd);
    host_->fd = -1;
  }
  return done;
}

SmallFileSystem::SmallFileSystem(std::size_t bytes) {
  if (geteuid() != 0) {
    whyNot_ = "mounting a small file system needs root";
    return;
  }
  const std::string size = "size=" + std::to_string(bytes);
  if (mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) != 0) {
    whyNot_ = std::string("this host does not let a test mount a tmpfs: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallFileSystem::~SmallFileSystem() {
  // Unmounted before the directory under it goes; detached if something still holds it open.
  if (mounted_ && umount(dir_.path().c_str()) != 0) umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallFileSystem::Fill() const {
  const std::string path = (dir_.path() / "ballast").string();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  const std::string block(4096, 'b');
  // Block by block, then byte by byte, so that not one byte of room is left.
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  close(fd);
}

}  // namespace testing_support
