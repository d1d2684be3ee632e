#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace zq {

struct Host;

// Extracts the package `appFolder` + `filename` into the application folder
// by the naming rules, writing trace lines through `host`. Returns the first
// failure; entries before it stay extracted, entries after it are not touched.
Error DoUnzip(Host& host, const std::string& appFolder, std::string_view filename);

}  // namespace zq
