#pragma once

#include <string>

#include "core/error.h"

namespace zq::posix {

// Removes `name` in the folder `dirFd` with everything below it; `path`
// names it in failures. Every step is taken relative to the descriptor of
// the folder that holds the item, and folders are opened without following
// links: a link goes itself, and a folder swapped for a link while it is
// emptied stops the removal (ELOOP) instead of leading it elsewhere.
// Nothing there is no failure.
Error removeAt(int dirFd, const char* name, const std::string& path);

}  // namespace zq::posix
