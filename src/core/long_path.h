#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Windows refuses a path of MAX_PATH (260) UTF-16 units or more, and one of
// 248 or more for a new folder, unless it is in the extended-length form
// ("\\?\C:\..." or "\\?\UNC\server\share\..."), which the system takes as it
// is: no "/" turned into "\", no "." or ".." applied. The file system layer
// therefore gives long absolute paths that form, made from their full path
// name, and leaves every other path as it is. Paths are UTF-16 texts held in
// wide strings.
namespace zq::longpath {

// Paths of this many UTF-16 units or more take the extended-length form:
// the shortest path that a new folder cannot have.
inline constexpr std::size_t kFrom = 248;

// Whether `path` is absolute ("X:\", "X:/", a share "\\server\share" with
// either separator) and kFrom units long or longer, and not already in a
// device or extended-length form ("\\?\", "\\.\", "\??\"). Only such a path
// is turned into its full path name and then into extendedForm's result.
bool wantsExtendedForm(std::wstring_view path);

// The extended-length form of a full path name (as the system's full path
// name gives it: "\" separators, "." and ".." applied): "\\?\" before a drive
// path, "\\?\UNC\" in place of a share's leading "\\". A path shorter than
// kFrom, one already in a device or extended-length form, and anything that
// is not a full drive or share path come back unchanged.
std::wstring extendedForm(std::wstring_view fullPath);

}  // namespace zq::longpath
