#pragma once

#include <cstdio>

// Text-mode output for the log: every LF written reaches the file or console as CR LF, as the
// Windows C runtime's text mode gives it, on every host.
namespace platform {

// Opens path for writing as a text file, truncating it; null if it cannot be created or another
// handle of the file layer holds it without sharing writes. While open, the file counts as held
// for writing (sharing reads and writes) by the file layer.
std::FILE* OpenTextForWriting(const char* path);

// Closes a file from OpenTextForWriting and releases its hold.
void CloseText(std::FILE* file);

// Writes text, turning each LF into CR LF; errors are ignored.
void WriteText(std::FILE* file, const char* text);

// Writes text and a line end to standard output, as printf("%s\n", text) in text mode does.
void WriteConsoleLine(const char* text);

}  // namespace platform
