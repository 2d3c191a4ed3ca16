#pragma once

#include <cstdio>
#include <string>

// The file operations that putting a report in place needs beyond the streams, per host
// (view/posix, view/win32).
namespace report_files {

// Creates path as a new, empty file and opens it for binary writing; never opens a file that
// already exists. Null on failure, with exists telling whether path was already there.
std::FILE* CreateNew(const std::string& path, bool& exists);

// Puts the file from in place of the file to in one step, replacing it if it exists; false if
// it cannot, when both stay as they were.
bool Replace(const std::string& from, const std::string& to);

// Whether path names a regular file (following links) or nothing yet: what a report may take
// the place of. A device, a pipe or a directory must never be replaced by a file.
bool MayBeReplaced(const std::string& path);

// Whether both paths name one existing file, whatever their spelling or links.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace report_files
