#pragma once

#include <string>

#include "core/error.h"

namespace zq {

// The system's move of one path to another: `to` is the full new path. A file
// may go to another volume (copied, then the source removed); a folder moves
// with everything in it, within one volume only. Fails when something exists
// at `to`, when `from` does not exist, and for a path that holds a NUL
// (without asking the system). Not-found failures say so.
Error moveFile(const std::string& from, const std::string& to);

// The form in which two paths are compared for overlap: absolute (relative
// paths are taken from the working folder), cleaned, and on Windows without
// letter case, as the system compares file names there.
Error comparablePath(const std::string& path, std::string& out);

}  // namespace zq
