// The text output of quorlex-view. The log it links opens "debug.log" in a static initializer;
// the view must leave no such file, so here no file is ever opened (OpenTextForWriting returns
// null, the log then has no file) and console lines, which could only be the log's own notice
// of that, are dropped. The view writes its messages to standard error itself.

#include "platform/TextOutput.h"

namespace platform {

TextFile* OpenTextForWriting(const char* /*path*/) { return nullptr; }

bool TextFileIs(const TextFile* /*file*/, const char* /*path*/) { return false; }

bool EmptyText(TextFile* /*file*/) { return true; }

void CloseText(TextFile* /*file*/) {}

bool WriteTextLine(TextFile* /*file*/, std::size_t /*depth*/, const char* /*text*/,
                   std::size_t /*size*/) {
  return true;
}

void SendConsoleToStandardError(bool /*toError*/) {}

void WriteConsoleLine(const char* /*text*/) {}

}  // namespace platform
