#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/nt_file.h"

// The folders below an open folder, reached from its handle one element at a
// time and held once checked, each by the one link step (openNoLink). A held
// folder is opened without FILE_SHARE_DELETE, so no program renames it away
// or removes it while it is held; and since every later step names its items
// relative to the held handle, a reparse point set on the folder meanwhile is
// never followed. The threat this answers: docs/security.md ("Links below the
// application folder"). Include only from Windows-only .cpp files.
namespace zq::win32 {

// Failure codes of a refused path.
inline constexpr unsigned long kLinkRefused = 1220;    // ERROR_CANT_RESOLVE_FILENAME
inline constexpr unsigned long kOutsideRefused = 161;  // ERROR_BAD_PATHNAME
Error refusal(unsigned long code, const std::string& context);

// A folder checked and held, and so still where it was checked while this
// lives; it keeps the folder above it held too.
struct HeldFolder {
  FileHandle handle;
  std::wstring final;  // its final path, without a final separator
  std::shared_ptr<const HeldFolder> above;
};
using HeldRef = std::shared_ptr<const HeldFolder>;

// The open folder and the folders below it checked so far, by their path
// below it. At most kMostHeld stay held between operations.
struct HeldTree {
  FileHandle root;
  std::wstring final;  // the root's final path, without a final separator
  std::mutex lock;
  std::map<std::wstring, HeldRef> held;
};
inline constexpr std::size_t kMostHeld = 256;

// The folder that a walk reached: it and every folder above it up to the
// root were checked to be no link and stay held, so still where they were
// checked, while this lives.
struct HeldParent {
  std::vector<HeldRef> held;
  void* folder = nullptr;  // its handle (the root's for an empty walk)
  std::wstring final;      // its final path
};

// The elements of a path below the root, "\"-separated.
std::vector<std::wstring> elementsOf(const std::wstring& relative);

// Walks the first `count` of `elements` from the root, holding each; with
// `create`, missing folders are made on the way. Folders checked by an
// earlier walk are taken as they are held.
Error walk(HeldTree& tree, const std::vector<std::wstring>& elements, std::size_t count,
           bool create, const std::string& context, HeldParent& out);

// Lets go of the held folder at the path of `elements` and of those below
// it, letter case aside, before an operation removes or renames what is there.
void forget(HeldTree& tree, const std::vector<std::wstring>& elements);

// What an item opened itself is.
struct Look {
  bool exists = false;
  bool link = false;     // a reparse point, or its final path is elsewhere
  bool reparse = false;  // the system shows the link as one
  unsigned long attributes = 0;
};

// Looks at the item `h`, opened itself, whose final path must be
// `expectedFinal` unless it is a link.
Error lookAtHandle(void* h, const std::wstring& expectedFinal, Look& look,
                   const std::string& context);

// As lookAtHandle, for the item `h` opened itself as `name` in the held
// folder `folder`, whose final path is `folderFinal`. The item is also taken
// for a link when the folder's own listing does not show it under that name:
// a reparse point listed there, or another file (by file id) than the one
// opened. The name of a handle can be a path looked up again after the open
// (Wine does so), which a link swapped in for the open and out again before
// that look would pass; the listing is read after both.
Error lookAtItem(void* folder, const std::wstring& folderFinal, const std::wstring& name, void* h,
                 Look& look, const std::string& context);

// The step that carries the link guarantee: `h`, the item `name` opened
// itself in the held folder `folder` (final path `folderFinal`), is looked at
// (lookAtItem) and refused when it is a link.
Error refuseLink(void* folder, const std::wstring& folderFinal, const std::wstring& name, void* h,
                 Look& look, const std::string& context);

// Opens the item `name` in the held folder `folder` itself with `how`
// (FILE_OPEN_REPARSE_POINT added) and takes it through refuseLink; `out` is
// left empty on any failure.
Error openNoLink(void* folder, const std::wstring& folderFinal, const std::wstring& name,
                 RelativeOpen how, FileHandle& out, Look& look, const std::string& context);

// Where the system has handle `h`'s item on its volume, links followed.
Error finalPathOf(void* h, std::wstring& out, const std::string& context);

// Whether two names are equal, letter case aside, as the system compares
// them.
bool sameName(const std::wstring& a, const std::wstring& b);

// Access and sharing of a held folder: data access, so that the share mode
// binds others; without FILE_SHARE_DELETE nobody renames or removes it.
extern const unsigned long kHoldAccess;
extern const unsigned long kHoldShare;
extern const unsigned long kLookShare;

}  // namespace zq::win32
