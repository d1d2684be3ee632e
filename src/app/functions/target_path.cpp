/*
 * Turns a page's file name into a checked PathBelow under the application folder. Both
 * resolveTarget overloads end in placeBelow with the page rule; the shorter one fills in this
 * platform's path style and full-path reader.
 */
#include "app/functions/target_path.h"

#include "platform/fs.h"

namespace zq {

FullPathFn platformFullPath() {
  // Elsewhere a path is opened as it is written, so the lexical form is the
  // system's.
  if constexpr (path::kPlatform == path::Style::Windows) return platform::systemFullPath;
  return {};
}

BelowRules platformRules(NameKind kind) {
  BelowRules rules;
  rules.style = path::kPlatform;
  rules.kind = kind;
  rules.fullPath = platformFullPath();
  return rules;
}

Error resolveTarget(std::string_view folder, std::string_view fileName, path::Style style,
                    const FullPathFn& fullPath, PathBelow& target) {
  // Cleared before the first check, so that the early return for an empty folder cannot leave a
  // caller's earlier result in place.
  target = PathBelow();
  if (folder.empty()) return Error::make("the application folder is unknown");
  BelowRules rules;
  rules.style = style;
  rules.kind = NameKind::Page;
  rules.fullPath = fullPath;
  if (Error e = placeBelow(folder, fileName, rules, target)) {
    return Error::make("target refused: " + std::string(fileName) + ": " + e.text());
  }
  return {};
}

Error resolveTarget(std::string_view folder, std::string_view fileName, PathBelow& target) {
  return resolveTarget(folder, fileName, path::kPlatform, platformFullPath(), target);
}

}  // namespace zq
