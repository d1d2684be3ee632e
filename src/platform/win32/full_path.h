#pragma once

#include <string>

#include "core/error.h"

namespace zq::win32 {

// The full path name that the system itself makes of `path`: relative paths
// and drive-relative paths resolved, "." and ".." applied, trailing dots and
// spaces dropped. `context` names the path in a failure. Include only from
// Windows-only .cpp files.
Error fullPath(const std::wstring& path, std::wstring& out, const std::string& context);

}  // namespace zq::win32
