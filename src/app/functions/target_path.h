#pragma once

#include <string>
#include <string_view>

#include "app/functions/contained_path.h"
#include "core/error.h"
#include "core/path_rules.h"

namespace zq {

// The target rule for a name given relative to the application folder
// `folder` (which ends with a separator): the folder followed directly by
// `fileName` must lie inside the folder by checkContained. Gives in `target`
// the path to open: the form that the check approved, with a trailing
// separator kept so that a name naming a folder still fails as one. A
// refused target (also an empty folder) is a failure and touches nothing.
Error resolveTarget(std::string_view folder, std::string_view fileName, path::Style style,
                    const FullPathFn& fullPath, std::string& target);

// The rule as this platform applies it.
Error resolveTarget(std::string_view folder, std::string_view fileName, std::string& target);

}  // namespace zq
