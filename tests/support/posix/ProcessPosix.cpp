#include <fcntl.h>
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
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, 0) < 0 || dup2(out[1], 1) < 0 || chdir(workDir.c_str()) != 0) {
      _exit(127);
    }
    close(out[0]);
    close(out[1]);
    if (emulator.empty()) {
      execv(programPath.c_str(), argv.data());
    } else {
      execvp(argv[0], argv.data());
    }
    _exit(127);
  }
  close(out[1]);
  ProcessResult result;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(out[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.stdoutBytes.append(chunk, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace testing_support
