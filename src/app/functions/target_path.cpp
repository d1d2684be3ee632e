#include "app/functions/target_path.h"

namespace zq {

Error resolveTarget(std::string_view folder, std::string_view fileName, path::Style style,
                    const FullPathFn& fullPath, std::string& target) {
  target.clear();
  if (folder.empty()) return Error::make("the application folder is unknown");
  std::string joined;
  joined.reserve(folder.size() + fileName.size());
  joined.append(folder).append(fileName);
  std::string resolved;
  if (Error e = checkContained(folder, joined, style, fullPath, resolved)) {
    return Error::make("target refused: " + std::string(fileName) + ": " + e.text());
  }
  if (!fileName.empty() && path::isSeparator(fileName.back(), style) &&
      (resolved.empty() || !path::isSeparator(resolved.back(), style))) {
    resolved.push_back(path::separator(style));
  }
  target = std::move(resolved);
  return {};
}

Error resolveTarget(std::string_view folder, std::string_view fileName, std::string& target) {
  return resolveTarget(folder, fileName, path::kPlatform, platformFullPath(), target);
}

}  // namespace zq
