#pragma once

#include <string>
#include <string_view>

#include "app/functions/contained_path.h"
#include "core/error.h"
#include "core/path_rules.h"
#include "core/unzip_naming.h"

namespace zq {

struct Host;

// Where the entry `name` of the package `plugName` lands below the
// application folder `appFolder`, and whether it may be written there: the naming
// rules (unzip::placeEntry), then checkContained with `fullPath`, as DoUnzip
// applies them. `inside` holds the verdict. Unlike a write target, an entry
// is opened under the name it carries, not under the system's reading of it,
// so placeEntry also refuses names that Windows would read as another.
unzip::Placement placeChecked(std::string_view appFolder, std::string_view plugName,
                              std::string_view name, path::Style style, const FullPathFn& fullPath);

// Extracts the package `appFolder` + `filename` into the application folder
// by the naming rules, writing trace lines through `host`. Returns the first
// failure; entries before it stay extracted, entries after it are not touched.
Error DoUnzip(Host& host, const std::string& appFolder, std::string_view filename);

}  // namespace zq
