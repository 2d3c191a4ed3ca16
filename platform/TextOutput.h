#pragma once

#include <cstddef>

// Text-mode output for the log: every LF written reaches the file or console as CR LF, as the
// Windows C runtime's text mode gives it, on every host.
namespace platform {

// A text file open for writing; each text output defines what it holds.
struct TextFile;

// Opens path for writing as a text file, creating it if need be but emptying nothing (EmptyText
// does that, once the caller knows the file is its own to empty); null if it cannot be opened, is
// a FIFO that no one reads (never waited for), or is held for writing (by this process or
// another). A FIFO or device it opens is never waited for later either: a write that would wait
// fails. While open, the file counts as held for writing, sharing reads only. The host's text
// output first makes the standard streams safe for the process (platform/StandardStreams.h).
TextFile* OpenTextForWriting(const char* path);

// Whether file is the file that path names, under any name or link, a pipe or a FIFO as much as
// a regular file (on Windows, a file on a disk); false when path names nothing.
bool TextFileIs(const TextFile* file, const char* path);

// Empties file when it is a regular file; a pipe, a device or a standard stream is written where
// it stands. False when the system refuses.
bool EmptyText(TextFile* file);

// Closes a file from OpenTextForWriting and releases its hold.
void CloseText(TextFile* file);

// Writes one line in three pieces, each flushed to the file on its own: depth tabs, the size bytes
// of text with each LF turned into CR LF, and a line end. Each piece is one write to the system
// (for a text of up to a few KiB), and an empty one is none, so a line at depth 0 takes two. False
// at the first piece that could not be written whole. The pieces before it stay written, except
// in a regular file that the POSIX host opened by name: there the line's bytes are taken back, so
// that the file ends at its last whole line.
bool WriteTextLine(TextFile* file, std::size_t depth, const char* text, std::size_t size);

// Sends the console lines that follow to standard error when toError is set, to standard output
// (where they start) otherwise.
void SendConsoleToStandardError(bool toError);

// Writes text and a line end to the console, as printf("%s\n", text) in text mode does.
void WriteConsoleLine(const char* text);

}  // namespace platform
