#include "app/functions/target_path.h"

#include "platform/fs.h"

namespace zq {
namespace {

Error refused(std::string_view fileName) {
  return Error::make("target outside the application folder: " + std::string(fileName));
}

}  // namespace

Error resolveTarget(std::string_view folder, std::string_view fileName, path::Style style,
                    const FullPathFn& fullPath, std::string& target) {
  target.clear();
  if (folder.empty()) return Error::make("the application folder is unknown");
  std::string joined;
  joined.reserve(folder.size() + fileName.size());
  joined.append(folder).append(fileName);
  if (!path::isInside(folder, joined, style)) return refused(fileName);

  std::string resolved;
  if (fullPath) {
    // The system may read a name differently from the lexical rule (trailing
    // dots and spaces, device forms, drive-relative names): the form it will
    // open must stay inside the folder's own full form.
    std::string fullFolder;
    // A name the system cannot resolve is refused like one that leads
    // outside: never a "not found" that a read would pass over in silence.
    if (Error e = fullPath(std::string(folder), fullFolder)) {
      return Error::make("application folder: " + e.text());
    }
    if (Error e = fullPath(joined, resolved)) return Error::make("target: " + e.text());
    if (!path::isInside(fullFolder, resolved, style)) return refused(fileName);
  } else {
    resolved = path::clean(joined, style);
  }
  if (!fileName.empty() && path::isSeparator(fileName.back(), style) &&
      (resolved.empty() || !path::isSeparator(resolved.back(), style))) {
    resolved.push_back(path::separator(style));
  }
  target = std::move(resolved);
  return {};
}

Error resolveTarget(std::string_view folder, std::string_view fileName, std::string& target) {
  FullPathFn fullPath;
  if constexpr (path::kPlatform == path::Style::Windows) fullPath = platform::systemFullPath;
  return resolveTarget(folder, fileName, path::kPlatform, fullPath, target);
}

}  // namespace zq
