#pragma once

#include <cstddef>
#include <string>

#include "core/error.h"

namespace zq::posix {

// Writes all `n` bytes to the open descriptor `fd`, in pieces the system
// takes whole, going on after an interruption; a write that takes nothing
// is a full disk. Failures name `context`. Every file the host writes goes
// through here.
Error writeAll(int fd, const void* data, std::size_t n, const std::string& context);

}  // namespace zq::posix
