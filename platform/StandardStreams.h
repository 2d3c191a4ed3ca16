#pragma once

// The process's standard streams as files of the file layer: made safe at the start, and named
// by path.
namespace platform {

// What a write to a pipe whose reader has left does to the process.
enum class LeavingReader {
  // The write fails (EPIPE), so that the program says so and removes what it has begun.
  kFailsTheWrite,
  // The pipe's signal ends the process at once, as it ends cat, unless the process was started
  // with that signal ignored; for a program that has nothing to remove.
  kEndsTheProcess,
};

// Makes the standard streams safe before the process opens a file of its own. Only the first call
// acts, and every call returns the reader of the first, so that a program's frame sees whether a
// file opened before it (the log's, before main) chose otherwise. On POSIX hosts, descriptors 0,
// 1 and 2 found closed are noted, so that their names are refused later, and opened on the null
// device the other way round (standard input for writing, the others for reading), so that no
// file of the program takes their numbers and every use of them still fails as on a closed
// descriptor (EBADF); reader says what SIGPIPE does; SIGXFSZ is ignored, so that a write past a
// file-size limit fails instead of ending the process. Windows needs none of this.
LeavingReader PrepareStandardStreams(LeavingReader reader = LeavingReader::kFailsTheWrite);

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
