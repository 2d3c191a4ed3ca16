// POSIX text mode translates nothing, so the CR LF that the Windows C runtime writes for each LF
// is written here.

#include <cstring>

#include "platform/TextOutput.h"

namespace platform {

void WriteText(std::FILE* file, const char* text) {
  for (;;) {
    const char* lineEnd = std::strchr(text, '\n');
    if (lineEnd == nullptr) {
      std::fputs(text, file);
      return;
    }
    std::fwrite(text, 1, static_cast<std::size_t>(lineEnd - text), file);
    std::fputs("\r\n", file);
    text = lineEnd + 1;
  }
}

void WriteConsoleLine(const char* text) {
  WriteText(stdout, text);
  WriteText(stdout, "\n");
}

}  // namespace platform
