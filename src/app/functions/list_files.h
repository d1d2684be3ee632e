#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace zq {

// The names of every entry of the folder `path` but "." and "..", hidden ones
// included, sorted by plain byte comparison of their UTF-8 forms. On failure
// (missing, not a folder, not readable) `names` is empty.
Error DoListFiles(const std::string& path, std::vector<std::string>& names);

}  // namespace zq
