#pragma once

#include <string>

#include "core/error.h"

namespace zq {

struct Host;

struct AppPathResult {
  std::string path;
  Error error;
};

// The application folder's path (home directory followed by appPath) and
// whether something exists there: the attribute query's failure, or none.
AppPathResult DoGetAppPath(Host& host);

}  // namespace zq
