#pragma once

#include <string_view>

#include "core/error.h"
#include "core/path_below.h"
#include "core/path_rules.h"

// The application folder's containment as the services apply it: names are
// placed by core/path_below.h, with the system's reading of paths on this
// platform.
namespace zq {

// The system's reading of paths on this platform: platform::systemFullPath on
// Windows; none elsewhere, where the lexical form is the one opened.
FullPathFn platformFullPath();

// placeBelow's rules for `kind` as this platform applies them.
BelowRules platformRules(NameKind kind);

// A page's file name `fileName` below the application folder `folder` (which
// ends with a separator), placed by the page rule (placeBelow). A refused
// target (also an empty folder) is a failure, leaves `target` empty and
// touches nothing.
Error resolveTarget(std::string_view folder, std::string_view fileName, path::Style style,
                    const FullPathFn& fullPath, PathBelow& target);

// The rule as this platform applies it.
Error resolveTarget(std::string_view folder, std::string_view fileName, PathBelow& target);

}  // namespace zq
