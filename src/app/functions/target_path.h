#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/path_rules.h"

namespace zq {

// The absolute form that the system will open for a path (see
// platform::systemFullPath); empty where the lexical form is already it.
using FullPathFn = std::function<Error(const std::string& path, std::string& full)>;

// The target rule for a name given relative to the application folder
// `folder` (which ends with a separator): the folder followed directly by
// `fileName`, resolved lexically, must lie inside the folder resolved the same
// way. With `fullPath`, the same must also hold for the forms the system will
// open. Gives in `target` the path to open: the resolved form, with a
// trailing separator kept so that a name naming a folder still fails as one.
// A refused target (also an empty folder) is a failure and touches nothing.
Error resolveTarget(std::string_view folder, std::string_view fileName, path::Style style,
                    const FullPathFn& fullPath, std::string& target);

// The rule as this platform applies it.
Error resolveTarget(std::string_view folder, std::string_view fileName, std::string& target);

}  // namespace zq
