#pragma once

#include <string>
#include <string_view>

#include "core/path_rules.h"

namespace zq::platform {

// The part of `target` below `folder`, both lexically cleaned in `style`:
// "" for the folder itself, otherwise its elements joined with the style's
// separator. False when `target` is neither the folder nor inside it.
inline bool relativeBelow(std::string_view folder, std::string_view target, path::Style style,
                          std::string& relative) {
  relative.clear();
  if (path::clean(target, style) == path::clean(folder, style)) return true;
  if (!path::isInside(folder, target, style)) return false;
  std::string prefix = path::clean(folder, style);
  if (!path::isSeparator(prefix.back(), style)) prefix += path::separator(style);
  relative = path::clean(target, style).substr(prefix.size());
  return true;
}

// Whether `p` ends with a separator, as a name that can only be a folder.
inline bool namesFolder(std::string_view p, path::Style style) {
  return !p.empty() && path::isSeparator(p.back(), style);
}

}  // namespace zq::platform
