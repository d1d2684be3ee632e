#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/path_rules.h"

// Where the host may write: strictly inside the application folder. Every
// name that a page or a package gives, and every name the host makes below
// the folder itself, becomes a PathBelow here or is refused here; the
// platform layer (platform/folder_below.h) takes only a PathBelow and walks
// its elements from the held folder, so "inside" is decided in this one
// place. See docs/security.md, "Containment".
namespace zq {

// The absolute form that the system will open for a path (see
// platform::systemFullPath).
using FullPathFn = std::function<Error(const std::string& path, std::string& full)>;

// How strictly a name is taken.
enum class NameKind {
  // A page's name: appended as text to the folder (which ends with its
  // separator) and opened in the form the system reads it, which is then the
  // form checked.
  Page,
  // A package entry's path, or a name the host makes: joined below the
  // folder and written under the very name it carries, so on Windows no
  // element may be one the system rewrites (a trailing dot or space) or
  // reads as a stream or device (a ":").
  Entry,
};

struct BelowRules {
  path::Style style = path::kPlatform;
  NameKind kind = NameKind::Page;
  // With it, the path must also lie inside in the forms that the system
  // will open for the folder and the target (Windows drops trailing dots and
  // spaces, reads device names as devices and prefixes as volumes).
  FullPathFn fullPath;
};

// A path found strictly inside a folder: the folder and the elements below
// it, each one plain name (never empty, ".", ".." or, on Windows, holding a
// ":" or a separator). Only placeBelow makes one.
class PathBelow {
 public:
  PathBelow() = default;

  // The folder, cleaned (the system's full form when checked so).
  const std::string& folder() const { return folder_; }
  // The elements below the folder; the last names the item. Empty for the
  // folder itself (parent() and prefix() lead there) and for a PathBelow
  // that nothing filled (its folder() is empty too).
  const std::vector<std::string>& elements() const { return elements_; }
  // The whole path as it is opened: for messages, traces and comparisons.
  const std::string& text() const { return text_; }
  // The name ended in a separator: only a folder may stand there.
  bool namesFolder() const { return namesFolder_; }
  path::Style style() const { return style_; }
  bool isFolderItself() const { return elements_.empty(); }

  // The path of the plain name `name` directly below this one (a name the
  // host makes, such as a file in its staging folder), by the entry rule:
  // anything but one element is refused.
  Error child(std::string_view name, PathBelow& out) const;
  // The folder that holds this item (the folder itself for an item directly
  // in it).
  PathBelow parent() const;
  // The first `count` elements (at most all of them).
  PathBelow prefix(std::size_t count) const;

 private:
  friend Error placeBelow(std::string_view, std::string_view, const BelowRules&, PathBelow&);
  std::string folder_;
  std::vector<std::string> elements_;
  std::string text_;
  bool namesFolder_ = false;
  path::Style style_ = path::kPlatform;
};

// Turns `name`, given relative to `folder`, into the path strictly inside the
// folder that it names, or refuses it (touching nothing, `out` left empty):
// a NUL anywhere, an unknown folder, a name that leads out of it or names the
// folder itself, and what `rules` adds. A path the system cannot read is
// refused like one that leads outside, never a not-found failure that a read
// would pass over.
Error placeBelow(std::string_view folder, std::string_view name, const BelowRules& rules,
                 PathBelow& out);

}  // namespace zq
