/*
 * Takes its wording from strerror, so a missing file and a missing directory read the same; only
 * the in-use reason is fixed text.
 */
#include <cerrno>
#include <cstring>

#include "tests/support/Reasons.h"

namespace testing_support {

std::string ReasonNoSuchFile() { return std::strerror(ENOENT); }
std::string ReasonNoSuchDirectory() { return std::strerror(ENOENT); }
std::string ReasonIsADirectory() { return std::strerror(EISDIR); }
std::string ReasonPermissionDenied() { return std::strerror(EACCES); }
std::string ReasonInUse() { return "in use by another process"; }

}  // namespace testing_support
