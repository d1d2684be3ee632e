#pragma once

// Paths below a folder for tests that call the folder operations directly.

#include <string>

#include "core/path_below.h"

namespace zq::test {

// `path`, written as text inside `folder` or relative to it, placed below
// the folder by the entry rule, as the host places its own names. Another
// absolute path, or one that is no path below the folder, gives an empty
// PathBelow, which every folder operation refuses.
inline PathBelow placed(const std::string& folder, const std::string& path) {
  BelowRules rules;
  rules.kind = NameKind::Entry;
  std::string rel = path;
  if (path.compare(0, folder.size(), folder) == 0) {
    rel = path.substr(folder.size());
  } else if (!path.empty() &&
             (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'))) {
    return {};
  }
  PathBelow out;
  ignoreFailure(placeBelow(folder, rel, rules, out));
  return out;
}

}  // namespace zq::test
