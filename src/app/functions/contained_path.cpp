#include "app/functions/contained_path.h"

#include "core/nul_check.h"
#include "platform/fs.h"

namespace zq {

FullPathFn platformFullPath() {
  // Elsewhere a path is opened as it is written, so the lexical form is the
  // system's.
  if constexpr (path::kPlatform == path::Style::Windows) return platform::systemFullPath;
  return {};
}

Error checkContained(std::string_view folder, std::string_view target, path::Style style,
                     const FullPathFn& fullPath, std::string& opened) {
  opened.clear();
  if (folder.empty()) return Error::make("the folder is unknown");
  // The system would read a path only up to a NUL, and no file name holds one.
  if (Error e = refuseNul(folder)) return e;
  if (Error e = refuseNul(target)) return e;
  if (!path::isInside(folder, target, style)) return Error::make("outside the folder");
  if (!fullPath) {
    opened = path::clean(target, style);
    return {};
  }
  std::string fullFolder, fullTarget;
  if (Error e = fullPath(std::string(folder), fullFolder)) {
    return Error::make("folder: " + e.text());
  }
  if (Error e = fullPath(std::string(target), fullTarget)) return Error::make(e.text());
  if (!path::isInside(fullFolder, fullTarget, style)) {
    return Error::make("outside the folder as the system reads it: " + fullTarget);
  }
  opened = std::move(fullTarget);
  return {};
}

}  // namespace zq
