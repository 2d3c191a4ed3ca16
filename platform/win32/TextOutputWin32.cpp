#include <share.h>

#include <cstdio>

#include "platform/TextOutput.h"

// The C runtime's text mode turns every LF into CR LF; nothing to add here.
namespace platform {

// Sharing reads only: a second writer, such as another run in the same directory, is refused
// before it truncates.
std::FILE* OpenTextForWriting(const char* path) { return _fsopen(path, "w", _SH_DENYWR); }

void CloseText(std::FILE* file) { std::fclose(file); }

void WriteText(std::FILE* file, const char* text) { std::fputs(text, file); }

void WriteConsoleLine(const char* text) { std::printf("%s\n", text); }

}  // namespace platform
