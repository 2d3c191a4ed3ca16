#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "tests/support/Process.h"

namespace testing_support {

namespace {

// The words of the emulator that starts programs of the target, or none for a native build: a
// program under qemu-user cannot start another one of its kind by itself.
std::vector<std::string> EmulatorWords() {
  std::vector<std::string> words;
  const char* emulator = std::getenv("QUORLEX_TEST_EMULATOR");
  if (emulator == nullptr) return words;
  std::istringstream split(emulator);
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workDir) {
  // The program path is made absolute before the working directory changes under it.
  const std::string programPath = std::filesystem::absolute(program).string();
  const std::vector<std::string> emulator = EmulatorWords();
  // exec takes writable strings, so it gets copies of its own.
  std::vector<std::string> words = emulator;
  words.push_back(programPath);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int out[2];
  int err[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  if (pipe(err) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0 ||
        chdir(workDir.c_str()) != 0) {
      _exit(127);
    }
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    if (emulator.empty()) {
      execv(programPath.c_str(), argv.data());
    } else {
      execvp(argv[0], argv.data());
    }
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  ProcessResult result;
  // Both pipes are drained as they fill, so a child that writes much to one never blocks.
  pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&result.stdoutBytes, &result.stderrBytes};
  char chunk[4096];
  for (int open = 2; open > 0;) {
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int k = 0; k < 2; ++k) {
      if (ends[k].fd < 0 || ends[k].revents == 0) continue;
      const ssize_t got = read(ends[k].fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(ends[k].fd);
        ends[k].fd = -1;
        --open;
        continue;
      }
      into[k]->append(chunk, static_cast<std::size_t>(got));
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace testing_support
