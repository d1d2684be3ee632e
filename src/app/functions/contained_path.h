#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/path_rules.h"

// Whether a path that the host is about to open lies inside a folder, as
// text and as the system will read it. Write and read targets
// (target_path.h) and package entries (app/unzip/do_unzip.cpp) go through
// it; entries pass the naming rules' own stricter check first
// (core/unzip_naming.h), and the platform layer refuses links on the way
// when the path is opened (platform/folder_below.h).
namespace zq {

// The absolute form that the system will open for a path (see
// platform::systemFullPath).
using FullPathFn = std::function<Error(const std::string& path, std::string& full)>;

// The system's reading of paths on this platform: platform::systemFullPath on
// Windows; none elsewhere, where the lexical form is the one opened.
FullPathFn platformFullPath();

// Whether `target` lies strictly inside `folder`: it holds no NUL; it lies
// inside by the lexical rule (path::isInside); and, with `fullPath`, it also
// lies inside in the forms that the system will open for the two, which may
// differ from the lexical ones (Windows drops trailing dots and spaces, reads
// device names such as CON or NUL as devices and prefixes as volumes). A
// path that the system cannot read is refused like one that leads outside:
// never a not-found failure that a read would pass over. Gives in `opened`
// the target's system form (without `fullPath`, its cleaned lexical form);
// empty when refused.
Error checkContained(std::string_view folder, std::string_view target, path::Style style,
                     const FullPathFn& fullPath, std::string& opened);

}  // namespace zq
