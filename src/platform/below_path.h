#pragma once

#include <string>
#include <string_view>

#include "core/path_rules.h"

namespace zq::platform {

// The folder's cleaned form followed by the separator: what every path
// inside it begins with once cleaned.
inline std::string belowPrefix(std::string_view folder, path::Style style) {
  std::string prefix = path::clean(folder, style);
  if (!path::isSeparator(prefix.back(), style)) prefix += path::separator(style);
  return prefix;
}

// The part of `target` below the folder whose belowPrefix is `prefix`, the
// target lexically cleaned in `style`: "" for the folder itself, otherwise
// its elements joined with the style's separator. False when `target` is
// neither the folder nor inside it (the rule of path::isInside).
inline bool relativeBelow(const std::string& prefix, std::string_view target, path::Style style,
                          std::string& relative) {
  relative.clear();
  const std::string cleaned = path::clean(target, style);
  if (cleaned.size() + 1 == prefix.size() && prefix.compare(0, cleaned.size(), cleaned) == 0) {
    return true;
  }
  // A bare root also takes the volume rules of isInside into account.
  if (prefix.size() == 1 && !path::isInside(prefix, cleaned, style)) return false;
  if (cleaned.size() <= prefix.size() || cleaned.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  relative = cleaned.substr(prefix.size());
  return true;
}

// Whether `p` ends with a separator, as a name that can only be a folder.
inline bool namesFolder(std::string_view p, path::Style style) {
  return !p.empty() && path::isSeparator(p.back(), style);
}

}  // namespace zq::platform
