#pragma once

#include <cstddef>
#include <string>

#include "core/error.h"

namespace zq::win32 {

// Writes all `n` bytes to the open file `handle` (a HANDLE), in pieces the
// system takes whole; a write that takes nothing is a full disk. Failures
// name `context`. Every file the host writes goes through here.
Error writeAll(void* handle, const void* data, std::size_t n, const std::string& context);

}  // namespace zq::win32
