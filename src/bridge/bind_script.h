#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/method_list.h"

namespace zq {

// The script that installs the bridge object NAME in the page: it keeps an
// object the page defined before and sets one function per method on it.
std::string buildBindScript(std::string_view objectName, const std::vector<MethodEntry>& methods);

}  // namespace zq
