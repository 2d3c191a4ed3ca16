#include "platform/LineEnds.h"

#include <cstring>

namespace platform {

void WriteWithCrLf(std::FILE* file, const char* text) {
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

}  // namespace platform
