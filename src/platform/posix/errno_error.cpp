/*
 * Joins the caller's context and the system's text into one error.
 */
#include "platform/posix/errno_error.h"

#include <cerrno>
#include <cstring>

namespace zq::posix {

Error errnoError(int code, const std::string& context) {
  return Error::system(code, context + ": " + std::strerror(code), code == ENOENT);
}

// Call it directly after the failed call, since any later call may change errno.
Error lastErrno(const std::string& context) { return errnoError(errno, context); }

}  // namespace zq::posix
