/*
 * Moves, copies, renames and removes items between two folders that stay open by handle from
 * open() until it is called again or the object goes. Both handles live in the state, and names
 * are resolved against them, so the folder paths are not walked again for each item. A caller can
 * try moveIn first; when isAcrossVolumes recognises its failure, copyIn and then removeInSource do
 * the same work in two steps. The predicates near the end sort failures by system code, and
 * comparablePath needs no open folders.
 */
#include <windows.h>
#include <winternl.h>

#include <vector>

#include <cstdint>

#include "core/nul_check.h"
#include "core/path_rules.h"
#include "core/work_progress.h"
#include "platform/move.h"
#include "platform/step_observer.h"
#include "platform/win32/busy_retry.h"
#include "platform/win32/full_path.h"
#include "platform/win32/held_folder_walk.h"
#include "platform/win32/items_below.h"
#include "platform/win32/nt_file.h"
#include "platform/win32/page_path.h"
#include "platform/win32/system_path.h"
#include "platform/win32/wide.h"

namespace zq {
namespace {

using win32::FileHandle;

// Opens and holds `folder` by its path, as the page names it, through no
// link that a program of the user made (win32/page_path.h), without
// FILE_SHARE_DELETE.
Error holdFolder(const std::string& folder, FileHandle& out, std::wstring& final) {
  // The final path returned here is what later checks compare a new file's own path with, so it
  // has to come from the same open as the handle.
  win32::PagePathOpen how;
  how.access = win32::kHoldAccess;
  how.share = win32::kHoldShare;
  how.folder = true;
  return win32::openPagePath(folder, how, out, &final);
}

// A file `item` (open for reading) copied to the new file `newName` in
// `to`, content and times, flushed; a failure removes the new file.
Error copyAcross(HANDLE item, HANDLE to, const std::wstring& toFinal, const std::wstring& newName,
                 const std::string& context) {
  // Read before anything is created: a folder is turned away without leaving a trace in the
  // target, and the times are at hand for the finished copy.
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(item, FileBasicInfo, &basic, sizeof basic)) {
    return win32::lastError(context);
  }
  if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    // The same code that a rename across volumes gives, so isAcrossVolumes holds for a folder that
    // cannot be copied as well.
    return win32::systemError(ERROR_NOT_SAME_DEVICE, context);
  }
  FileHandle target;
  // A taken name ends the copy here with an exists code, before the removal at the end could touch
  // an item that this call did not make.
  if (Error e = win32::createVerified(to, toFinal, newName, GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                      target, context)) {
    return e;
  }
  LARGE_INTEGER size{};
  // The size serves the progress report alone. The loop ends at a read of zero bytes, so a source
  // that grows meanwhile is still copied to the end it then has.
  GetFileSizeEx(item, &size);
  std::vector<char> buffer(1 << 20);
  Error error;
  WorkTurns turns;  // the window's turn between pieces of a long copy
  // With the 1 MiB buffer, a file of 2.5 MiB takes reads of 1048576, 1048576 and 524288 bytes, and
  // a fourth that gets 0 and ends the loop. The report runs after each piece written, not after
  // that last read; an empty file makes no report.
  for (std::uint64_t copied = 0;;
       turns.reportAndServeWindow(copied, static_cast<std::uint64_t>(size.QuadPart))) {
    DWORD got = 0;
    if (!ReadFile(item, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      error = win32::lastError(context);
      break;
    }
    if (got == 0) break;
    DWORD put = 0;
    if (!WriteFile(target.get(), buffer.data(), got, &put, nullptr) || put != got) {
      error = win32::lastError(context);
      break;
    }
    copied += got;
    platform::reachedStep("copying");
  }
  if (!error) {
    basic.ChangeTime.QuadPart = 0;  // the system's own
    // Set after the last write, since writing would move the last write time again, and before the
    // flush, so that the flush comes after both content and times.
    SetFileInformationByHandle(target.get(), FileBasicInfo, &basic, sizeof basic);
    if (!FlushFileBuffers(target.get())) error = win32::lastError(context);
  }
  // The failure told is the copy's; the incomplete copy is the host's own.
  if (error) ignoreFailure(win32::markForRemoval(target.get(), context));
  return error;
}

// Whether `name` is a single element that names an item in a held folder.
bool isItemName(const std::string& name, const std::wstring& wide) {
  // The NUL test looks at the narrow text and the element test at its wide form, so callers must
  // pass both forms of the same name.
  return !holdsNul(name) && win32::isSingleElement(wide);
}

// Gives `name` in `from` the name `newName` in `to` where nothing stands.
Error renameFree(HANDLE from, const std::string& name, HANDLE to, const std::string& newName,
                 const std::string& context) {
  const std::wstring wideName = win32::widen(name);
  const std::wstring wideNew = win32::widen(newName);
  // Both names are checked before the item is opened, so a bad new name fails with nothing
  // touched.
  if (!isItemName(name, wideName) || !isItemName(newName, wideNew)) {
    return win32::systemError(ERROR_INVALID_NAME, context);
  }
  FileHandle item;
  if (Error e = win32::openItself(from, wideName, DELETE | FILE_READ_ATTRIBUTES, item, context)) {
    return e;
  }
  // openItself tells a missing item by an empty handle without a failure; a rename needs the item,
  // so that becomes a failure here.
  if (!item) return win32::systemError(ERROR_FILE_NOT_FOUND, context);
  // With replacing off, an item already at the new name makes the rename fail, and isTaken
  // recognises the exists code.
  return win32::renameInto(item.get(), to, wideNew, false, context);
}

}  // namespace

// What one successful open() holds. The folder texts are kept as the caller gave them, for
// messages; the work itself goes through the handles.
struct MoveBetween::State {
  FileHandle from;
  std::string fromFolder;
  FileHandle to;
  // Kept for the target alone, because createVerified, lookAtItem and removeItem need it and are
  // used on that side only.
  std::wstring toFinal;
  std::string toFolder;
};

// Defined here, where State is a complete type, as the owning pointer needs in order to destroy
// it.
MoveBetween::MoveBetween() = default;
MoveBetween::~MoveBetween() = default;

Error MoveBetween::open(const std::string& sourceFolder, const std::string& targetFolder) {
  // The folders held before are let go first, so after a failed open() the other methods answer
  // with an invalid handle code instead of working in the old folders.
  state_.reset();
  if (Error e = refuseNul(sourceFolder)) return e;
  if (Error e = refuseNul(targetFolder)) return e;
  auto s = std::make_unique<State>();
  std::wstring fromFinal;
  if (Error e = holdFolder(sourceFolder, s->from, fromFinal)) return e;
  if (Error e = holdFolder(targetFolder, s->to, s->toFinal)) return e;
  s->toFolder = targetFolder;
  s->fromFolder = sourceFolder;
  // Handed over only once both folders are held; a failure at the second one closes the first with
  // the local state.
  state_ = std::move(s);
  return {};
}

// A rename only, with no copying as a fallback: between volumes it fails with the code that
// isAcrossVolumes tests for, and the item stays where it was.
Error MoveBetween::moveIn(const std::string& name, const std::string& newName) {
  if (!state_) return win32::systemError(ERROR_INVALID_HANDLE, "folders not open");
  return renameFree(state_->from.get(), name, state_->to.get(), newName,
                    name + " -> " + state_->toFolder + newName);
}

Error MoveBetween::renameInTarget(const std::string& name, const std::string& newName) {
  if (!state_) return win32::systemError(ERROR_INVALID_HANDLE, "folders not open");
  // A link that the system opens as what it leads to (Wine shows the Unix
  // side's links so) is not renamed: that would move what it leads to.
  const std::wstring wide = win32::widen(name);
  // The look is a guard, not a precondition: if the name is bad, the item is missing or the look
  // fails, control falls through to renameFree, which makes its own checks and tells the failure.
  // The handle opened for the look closes with this block, before the rename opens the item anew.
  if (isItemName(name, wide)) {
    FileHandle item;
    win32::Look look;
    if (!win32::openItself(state_->to.get(), wide, FILE_READ_ATTRIBUTES, item, name) && item &&
        !win32::lookAtItem(state_->to.get(), state_->toFinal, wide, item.get(), look, name) &&
        look.link && !look.reparse) {
      return win32::systemError(ERROR_CANT_RESOLVE_FILENAME, state_->toFolder + name);
    }
  }
  return renameFree(state_->to.get(), name, state_->to.get(), newName,
                    state_->toFolder + name + " -> " + newName);
}

// Leaves the source item standing. Removing it is a separate call to removeInSource, to be made
// only after this one has succeeded.
Error MoveBetween::copyIn(const std::string& name, const std::string& newName) {
  if (!state_) return win32::systemError(ERROR_INVALID_HANDLE, "folders not open");
  const std::string context = name + " -> " + state_->toFolder + newName;
  const std::wstring wideName = win32::widen(name);
  const std::wstring wideNew = win32::widen(newName);
  if (!isItemName(name, wideName) || !isItemName(newName, wideNew)) {
    return win32::systemError(ERROR_INVALID_NAME, context);
  }
  FileHandle data;
  if (Error e = win32::openItself(state_->from.get(), wideName, GENERIC_READ, data, context)) {
    return e;
  }
  if (!data) return win32::systemError(ERROR_FILE_NOT_FOUND, context);
  return copyAcross(data.get(), state_->to.get(), state_->toFinal, wideNew, context);
}

// An item already gone counts as removed, so the call can be repeated. Unlike removeInTarget it
// does not empty a folder first, so a folder with items in it fails.
Error MoveBetween::removeInSource(const std::string& name) {
  if (!state_) return win32::systemError(ERROR_INVALID_HANDLE, "folders not open");
  const std::wstring wide = win32::widen(name);
  if (!isItemName(name, wide)) return win32::systemError(ERROR_INVALID_NAME, name);
  FileHandle item;
  const std::string context = state_->fromFolder + name;
  if (Error e = win32::openItself(state_->from.get(), wide, DELETE, item, context)) return e;
  if (!item) return {};
  return win32::markForRemoval(item.get(), context);
}

Error MoveBetween::standsInTarget(const std::string& name, bool& stands) {
  stands = false;
  if (!state_) return win32::systemError(ERROR_INVALID_HANDLE, "folders not open");
  const std::wstring wide = win32::widen(name);
  if (!isItemName(name, wide)) return win32::systemError(ERROR_INVALID_NAME, name);
  FileHandle item;
  if (Error e = win32::openItself(state_->to.get(), wide, FILE_READ_ATTRIBUTES, item,
                                  state_->toFolder + name)) {
    return e;
  }
  // A link at the name counts as standing even when it leads nowhere, since the link itself is
  // opened. A failure other than not found is returned, with the answer left at false.
  stands = static_cast<bool>(item);
  return {};
}

// The path by which the system would open the held folder `h` now.
static Error reopenablePath(HANDLE h, std::string& out, const std::string& context) {
  // On success the call returns the length without the terminator, which is less than the buffer
  // size. Otherwise it returns the size needed: a path of 300 characters does not fit 260, so 301
  // comes back, the buffer grows to 302, and the next call returns 300.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return win32::lastError(context);
    if (n < buffer.size()) {
      out = win32::narrow(std::wstring_view(buffer.data(), n));
      break;
    }
    buffer.resize(n + 1);
  }
  // A drive's root already ends in a backslash; other folders get one, so that a name can be
  // appended directly.
  if (out.empty() || out.back() != '\\') out += '\\';
  return {};
}

// The paths are asked of the handles at each call, so they show where the folders are now and not
// the text given to open(). If the target's query fails, the source's path has already been filled
// in.
Error MoveBetween::heldPaths(std::string& source, std::string& target) {
  if (!state_) return win32::systemError(ERROR_INVALID_HANDLE, "folders not open");
  if (Error e = reopenablePath(state_->from.get(), source, state_->fromFolder)) return e;
  return reopenablePath(state_->to.get(), target, state_->toFolder);
}

// The renames in held folders are the system's own; a written-through
// rename needs the item's handle, and the folders hold nothing to flush.
Error MoveBetween::syncFolders() {
  if (!state_) return win32::systemError(ERROR_INVALID_HANDLE, "folders not open");
  return {};
}

// Goes through removeItem, so a folder goes with everything below it, and a name with nothing at
// it is no failure.
Error MoveBetween::removeInTarget(const std::string& name) {
  if (!state_) return win32::systemError(ERROR_INVALID_HANDLE, "folders not open");
  const std::wstring wide = win32::widen(name);
  if (holdsNul(name) || !win32::isSingleElement(wide)) {
    return win32::systemError(ERROR_INVALID_NAME, name);
  }
  return win32::removeItem(state_->to.get(), state_->toFinal, wide, state_->toFolder + name);
}

// The test of the error itself comes first in these three, so that a success does not match by its
// code.
bool isTaken(const Error& e) { return e && win32::isExistsCode(e.code()); }

bool isAcrossVolumes(const Error& e) { return e && e.code() == ERROR_NOT_SAME_DEVICE; }

bool isResolvedLink(const Error& e) { return e && e.code() == ERROR_CANT_RESOLVE_FILENAME; }

Error comparablePath(const std::string& path, std::string& out) {
  std::wstring full;
  if (Error e = win32::fullPath(win32::widen(path.empty() ? std::string(".") : path), full, path)) {
    return e;
  }
  // Upper case makes spellings that differ only in case compare equal. The result is for
  // comparing, not for showing. An empty path stands for the current folder.
  CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
  out = path::clean(win32::narrow(full), path::Style::Windows);
  return {};
}

}  // namespace zq
