#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/error.h"
#include "platform/win32/handles.h"

// Paths that the page names (readDirectory's folder, moveFile's two folders
// and the folders it makes, the folders above the application folder),
// opened one element at a time from the volume's root, so that no link on
// the way is followed unless the system or an administrator made it. A
// program of the user can put a junction on any such path; the elevated
// host following it would create, move, read or list where only
// administrators may. Systems with the redirection trust policy refuse such
// junctions for the whole process; this holds on every system. Include only
// from Windows-only .cpp files.
namespace zq::win32 {

// The owner of the open item `h`, as the text of its security identifier.
using OwnerOf = std::function<Error(void* h, std::string& sid)>;
Error ownerOf(void* h, std::string& sid);

struct PagePathOpen {
  unsigned long access = 0;  // for the last element; SYNCHRONIZE is added
  unsigned long share = 0;   // for the last element
  bool folder = false;       // the last element must be a folder
  bool file = false;         // the last element must not be a folder
  bool create = false;       // missing folders are made (the last one too)
  OwnerOf owner = ownerOf;   // a test's stand-in for the owner's lookup
};

// Opens `path` (absolute, or taken from the working folder) with `how`.
// Each element is opened relative to the folder above it, itself rather than
// what a link leads to; a link (a reparse point that names another place)
// is followed only when isTrustedLinkOwner says its owner may have made it,
// and refused otherwise with kLinkRefused. The system never follows it: the
// place that its record names (linkTargetOf) is walked the same way, with
// the rest of the path, so every element on the way is checked. `final`
// gets the final path of what was opened on its volume.
Error openPagePath(const std::string& path, const PagePathOpen& how, FileHandle& out,
                   std::wstring* final = nullptr);

// Where a link leads, read from its reparse record (`size` bytes, as
// FSCTL_GET_REPARSE_POINT gives it): a junction's or mount point's target,
// or a symbolic link's (one relative to its folder joined to `shownAbove`,
// the path of the folder that holds it), as a path to walk. False for other
// kinds of links and for a record that does not hold together.
bool linkTargetOf(const unsigned char* record, std::size_t size, const std::wstring& shownAbove,
                  std::wstring& out);

}  // namespace zq::win32
