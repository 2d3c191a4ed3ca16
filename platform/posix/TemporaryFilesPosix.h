#pragma once

// How the POSIX file layer makes its temporary files, for tests.
namespace platform {

// For tests only: off, temporary and spool files are named from the start, as on a file system
// without unnamed files (O_TMPFILE), so that their removal on every ending signal is seen; on by
// default.
void UseUnnamedTemporaryFiles(bool on);

}  // namespace platform
