#pragma once

// The process's standard streams as files of the file layer: made safe at the start, and named
// by path.
namespace platform {

// Makes the standard streams safe before the process opens a file of its own; only the first call
// acts. On POSIX hosts, descriptors 0, 1 and 2 found closed are noted, so that their names are
// refused later, and opened on the null device, so that no file of the program takes their
// numbers; SIGPIPE and SIGXFSZ are ignored, so that a reader that leaves, or a write past a
// file-size limit, makes the write fail instead of ending the process. Windows needs none of
// this.
void PrepareStandardStreams();

// Whether path names standard output as a standard stream, so that the file layer writes to the
// inherited descriptor itself: /dev/stdout, /dev/fd/1, /proc/self/fd/1 or any other path that
// the system resolves to descriptor 1, a symbolic link to one of them, or such a name of another
// descriptor open on the same file. Never true on Windows, which has no such names.
bool NamesStandardOutput(const char* path);

// Flushes the C library's standard output and closes the descriptor beneath it, the last thing a
// program does, so that a write or a close that fails there shows: false then, with errno
// (GetLastError() on Windows) saying why.
bool CloseStandardOutput();

}  // namespace platform
