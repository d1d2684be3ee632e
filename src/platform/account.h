#pragma once

#include <string>

#include "core/error.h"

namespace zq::platform {

// The home directory of the account the process runs as: on Windows the
// profile directory of the process token, elsewhere the effective user's
// entry in the account database (never an environment variable).
Error lookupHomeDirectory(std::string& home);

}  // namespace zq::platform
