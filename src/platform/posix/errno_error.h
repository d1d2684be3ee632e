#pragma once

#include <string>

#include "core/error.h"

// Failures from errno values, for the POSIX implementation only.
namespace zq::posix {

// A failure for the errno value `code` with the system's text after
// `context` (usually the path). ENOENT is a not-found failure.
Error errnoError(int code, const std::string& context);

// The same for the current errno.
Error lastErrno(const std::string& context);

}  // namespace zq::posix
