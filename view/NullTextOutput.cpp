// The text output of quorlex-view. The log it links opens "debug.log" in a static initializer;
// the view must leave no such file, so here no file is ever opened (OpenTextForWriting returns
// null, the log then has no file) and console lines, which could only be the log's own notice
// of that, are dropped. The view writes its messages to standard error itself.

#include <cstdio>

#include "platform/TextOutput.h"

namespace platform {

std::FILE* OpenTextForWriting(const char* /*path*/) { return nullptr; }

void CloseText(std::FILE* /*file*/) {}

void WriteText(std::FILE* /*file*/, const char* /*text*/) {}

void WriteConsoleLine(const char* /*text*/) {}

}  // namespace platform
