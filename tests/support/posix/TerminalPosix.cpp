/*
 * Runs one child to its end and collects its two outputs separately, with standard error on a pipe
 * or a new pseudo-terminal. Command words and descriptors are prepared before the fork; the child
 * then puts them in place, changes directory and execs. The parent polls both streams together
 * until each has ended, and only then reaps the child.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "tests/support/Terminal.h"

namespace testing_support {

namespace {

// The command words that start program with args: through QUORLEX_TEST_EMULATOR when set.
std::vector<std::string> CommandWords(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> words;
  if (const char* emulator = std::getenv("QUORLEX_TEST_EMULATOR")) {
    std::istringstream split(emulator);
    for (std::string word; split >> word;) words.push_back(word);
  }
  // Made absolute here because the child changes to workDir before exec, where a relative path
  // would name something else.
  words.push_back(std::filesystem::absolute(program).string());
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// Reads what fd has into bytes; false once it has nothing more (end, or a terminal whose other
// side has closed).
bool Drain(int fd, std::string& bytes) {
  char chunk[4096];
  const ssize_t got = read(fd, chunk, sizeof chunk);
  if (got < 0 && errno == EINTR) return true;
  // A terminal whose other side has closed can fail the read with EIO instead of returning 0, so
  // both count as the end.
  if (got <= 0) return false;
  bytes.append(chunk, static_cast<std::size_t>(got));
  return true;
}

}  // namespace

bool CanRunWithTerminal() { return true; }

ErrorStreamRun RunWithErrorStream(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& workDir, bool terminal) {
  std::vector<std::string> words = CommandWords(program, args);
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // These pointers reach into words, which must stay unchanged until the exec.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2] = {-1, -1};
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::string terminalName;
  if (terminal) {
    err[0] = posix_openpt(O_RDWR | O_NOCTTY);
    if (err[0] < 0 || grantpt(err[0]) != 0 || unlockpt(err[0]) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminalName = ptsname(err[0]);
  } else if (pipe(err) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // A session of its own, so the terminal is the child's and not this process's.
    if (terminal && (setsid() < 0 || (err[1] = open(terminalName.c_str(), O_RDWR)) < 0)) {
      _exit(127);
    }
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
        chdir(workDir.c_str()) != 0) {
      _exit(127);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent kept a writing end, the pipe would never report its end. With a terminal,
  // err[1] is still -1 here, since only the child opened it.
  close(out[1]);
  if (!terminal) close(err[1]);

  ErrorStreamRun result;
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  bool open[2] = {true, true};
  while (open[0] || open[1]) {
    // poll skips negative descriptors, so a finished stream no longer wakes the loop.
    for (int i = 0; i < 2; ++i) streams[i].fd = open[i] ? (i == 0 ? out[0] : err[0]) : -1;
    if (poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (open[0] && streams[0].revents != 0) open[0] = Drain(out[0], result.stdoutBytes);
    if (open[1] && streams[1].revents != 0) open[1] = Drain(err[0], result.stderrBytes);
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal gives -1; one whose setup or exec failed gives 127.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace testing_support
