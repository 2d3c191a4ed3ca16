#pragma once

#include <windows.h>

#include <string>

// The temporary and spool files of the Windows file layer, for the replacement files of
// platform/win32, and their removal on a console's Ctrl+C, Ctrl+Break or close.
namespace platform {

// Installs the console control handler that deletes the temporary files, once per process.
void HandleConsoleEvents();

// A slot of the table of temporary files that the handler deletes, for the file at path; -1 when
// all are taken, or the path is longer than the table holds.
int Doom(const std::string& path);

// Gives up the slot of a file that need no longer be deleted; a negative slot is none.
void Spare(int slot);

// A new file ".quorlex-XXXXXX" in directory, shared with nobody but a deleter, with flags; its
// path goes to path. Throws IFileError.
HANDLE MakeTemporary(const std::string& directory, DWORD flags, std::string& path);

}  // namespace platform
