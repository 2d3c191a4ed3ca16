#pragma once

#include <cstddef>

// Text-mode output for the log: every LF written reaches the file or console as CR LF, as the
// Windows C runtime's text mode gives it, on every host.
namespace platform {

// A text file open for writing; each text output defines what it holds.
struct TextFile;

// Opens path for writing as a text file, truncating it; null if it cannot be created or is held
// for writing (by this process or another). While open, the file counts as held for writing,
// sharing reads only. The host's text output first makes the standard streams safe for the
// process: on POSIX, descriptors 0 to 2 found closed are opened on the null device and SIGPIPE is
// ignored.
TextFile* OpenTextForWriting(const char* path);

// Closes a file from OpenTextForWriting and releases its hold.
void CloseText(TextFile* file);

// Writes one line in three pieces, each flushed to the file on its own: depth tabs, the size bytes
// of text with each LF turned into CR LF, and a line end. Each piece is one write to the system
// (for a text of up to a few KiB), and an empty one is none, so a line at depth 0 takes two. False
// at the first piece that could not be written whole; the pieces before it stay written.
bool WriteTextLine(TextFile* file, std::size_t depth, const char* text, std::size_t size);

// Writes text and a line end to standard output, as printf("%s\n", text) in text mode does.
void WriteConsoleLine(const char* text);

}  // namespace platform
