#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/path_below.h"
#include "core/path_rules.h"

// Where each entry of a package lands, as pure functions of text.
namespace zq::unzip {

// The package name: `filename` less its extension. It names the package
// folder below the application folder.
std::string packageName(std::string_view filename, path::Style style);

// An entry name containing this marker is placed relative to the application
// folder, its first "/"-separated piece dropped; every other entry goes into
// the package folder.
inline constexpr std::string_view kAtMarker = "_at_";

struct Placement {
  std::vector<std::string> traces;  // the trace texts, in the order they are written
  std::string relative;             // below the application folder; may be empty
  std::string target;               // the full path the entry is written to
  PathBelow below;                  // the same, placed below the application folder
  bool inside = false;              // placed: it may be written (placeBelow, entry rule)
};

// Applies the naming rules to one entry name and places the result below
// `appFolder` by placeBelow's entry rule, with the system's reading
// `fullPath` where given. `style` is the platform's path form; the marker
// rule always splits and joins at "/" alone.
Placement placeEntry(std::string_view appFolder, std::string_view plugName, std::string_view name,
                     path::Style style, const FullPathFn& fullPath = {});

// True when `target` is `archive` itself or a folder that holds it (Windows
// form: letter case ignored, as the file system does).
bool holdsPath(std::string_view target, std::string_view archive, path::Style style);

// The folder part of a cleaned path: everything before its last separator.
std::string parentOf(std::string_view cleanedPath, path::Style style);

}  // namespace zq::unzip
