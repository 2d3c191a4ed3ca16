#pragma once

#include <string>

// The reasons the programs give in a message "program: path: reason", in the host's words:
// strerror's on POSIX hosts, FormatMessage's on Windows, and the file layer's own for the rest.
namespace testing_support {

// A path that names nothing (ENOENT; ERROR_FILE_NOT_FOUND).
std::string ReasonNoSuchFile();
// A path whose directory is missing (ENOENT; ERROR_PATH_NOT_FOUND).
std::string ReasonNoSuchDirectory();
// A directory where a file is wanted (EISDIR; ERROR_ACCESS_DENIED, which Windows gives for it).
std::string ReasonIsADirectory();
// A file the user may not open (EACCES; ERROR_ACCESS_DENIED).
std::string ReasonPermissionDenied();
// A file that another open holds without sharing what is asked (ERROR_SHARING_VIOLATION).
std::string ReasonInUse();

}  // namespace testing_support
