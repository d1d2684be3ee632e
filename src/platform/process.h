#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace zq::platform {

// Starts the program `name` with `args` (not counting the program itself).
// The name is looked up in the folders of PATH (on Windows with the
// extensions of PATHEXT), never in the current folder; a name that holds a
// separator is used as given. The program inherits the environment.
//
// With `wait`, returns when the program has ended: a failure when it could
// not be found or started, or when it ended with a non-zero status. Without
// it, returns as soon as the program runs; nothing is left behind for the
// host to collect when it ends.
Error startProgram(const std::string& name, const std::vector<std::string>& args, bool wait);

}  // namespace zq::platform
