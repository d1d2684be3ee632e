#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <vector>

#include "core/nul_check.h"
#include "platform/folder_below.h"
#include "platform/step_observer.h"
#include "platform/win32/full_path.h"
#include "platform/win32/held_folder_walk.h"
#include "platform/win32/items_below.h"
#include "platform/win32/nt_file.h"
#include "platform/win32/own_folder_security.h"
#include "platform/win32/page_path.h"
#include "platform/win32/system_path.h"
#include "platform/win32/wide.h"
#include "platform/win32/write_all.h"

// The folders on the way are walked and held by held_folder_walk; every
// item is then created, opened, renamed and removed by its single name
// relative to the held handle of its folder (the system's native calls with
// a root folder), never by a path, and every item opened to be used goes
// through the one link step (win32::openNoLink). Why: docs/security.md,
// "Links below the application folder". A folder once checked stays held, with the
// folders above it, for the operations that follow (an extraction puts
// thousands of files in a few folders) until the FolderBelow closes, or until
// an operation of its own removes or renames it or a folder above it.
namespace zq::platform {

using win32::FileHandle;
using win32::HeldParent;
using win32::HeldRef;
using win32::HeldTree;
using win32::Look;
using win32::RelativeOpen;

struct FolderBelow::State {
  HeldTree tree;  // the folder, held, and the folders checked below it
  // The folder that the paths it takes were placed below, cleaned: as given
  // (the form entries come in) and as its full path name (the form write
  // targets come in); and its own elements below that one (makeOwnFolder).
  std::string folder;
  std::string fullFolder;
  std::vector<std::string> base;
  std::wstring full;  // its full path name, UTF-16, without a final separator
  bool own = false;   // made by makeOwnFolder: only the host may change it
};

struct StagedFileBelow::State {
  FolderBelow* root = nullptr;  // the folder the staging folder was made in
  FolderBelow staging;          // the host's own, held; goes with the file
  PathBelow stagingPath;
  FileHandle file;            // the new file, open with DELETE access
  std::vector<HeldRef> held;  // the folders from the root to the target's
  void* folder = nullptr;     // the target's folder, held by `held` or the root
  std::string target;
  std::wstring name;  // the target's name in its folder
  bool replacing = false;
  ~State() {
    // A new file that stays is the host's own, never the target; it goes
    // with its folder.
    if (file) ignoreFailure(win32::markForRemoval(file.get(), target));
    file.reset();
    staging.close();
    if (root && !stagingPath.isFolderItself()) ignoreFailure(root->removeAll(stagingPath));
  }
};

namespace {

using win32::createVerified;
using win32::kLinkRefused;
using win32::kLookShare;
using win32::kOutsideRefused;
using win32::lastError;
using win32::openItself;
using win32::openNoLink;
using win32::openRelative;
using win32::refusal;
using win32::removeItem;
using win32::systemError;
using win32::widen;

constexpr path::Style kStyle = path::Style::Windows;

Error notOpen() { return systemError(ERROR_INVALID_HANDLE, "folder not open"); }

// The elements of `path` below the held folder. Which folder `path` was
// placed below is compared, never where it leads: its elements were found
// inside when it was placed.
Error relativeOf(const FolderBelow::State* s, const PathBelow& path,
                 std::vector<std::wstring>& elements) {
  elements.clear();
  if (!s || !s->tree.root) return notOpen();
  const std::vector<std::string>& all = path.elements();
  const bool sameFolder = path.folder() == s->folder || path.folder() == s->fullFolder;
  if (!sameFolder || all.size() < s->base.size() ||
      !std::equal(s->base.begin(), s->base.end(), all.begin())) {
    return refusal(kOutsideRefused, path.text());
  }
  for (std::size_t i = s->base.size(); i < all.size(); ++i) elements.push_back(widen(all[i]));
  return {};
}

// The elements of the item at `path` below the folder; the last one names it.
Error itemElements(const FolderBelow::State* s, const PathBelow& path,
                   std::vector<std::wstring>& elements) {
  if (Error e = relativeOf(s, path, elements)) return e;
  if (elements.empty()) return systemError(ERROR_BUSY, path.text() + ": the folder itself");
  return {};
}

// The folder that holds the item at `path`, walked and held, and the item's
// name in it.
Error parentOf(FolderBelow::State* s, const PathBelow& path, HeldParent& parent,
               std::vector<std::wstring>& elements) {
  if (Error e = itemElements(s, path, elements)) return e;
  return win32::walk(s->tree, elements, elements.size() - 1, false, path.text(), parent);
}

// Gives the open item `item` (opened with DELETE access) the name `to` below
// the folder: the held folder at `to` is let go first.
Error renameItem(FolderBelow::State* s, void* item, const PathBelow& to, bool replace,
                 bool writeThrough) {
  std::vector<std::wstring> toElements;
  HeldParent toParent;
  if (Error e = parentOf(s, to, toParent, toElements)) return e;
  win32::forget(s->tree, toElements);
  if (Error e = win32::renameInto(item, toParent.folder, toElements.back(), replace, to.text())) {
    return e;
  }
  // The name change itself on the disk, as a written-through move does it.
  if (writeThrough && !FlushFileBuffers(item)) return lastError(to.text());
  return {};
}

// Gives `from` the name `to`, both below the folder; held folders at either
// name are let go first. With `lookFirst`, `from` is a name that a program
// of the user may have given to a link: one that the system opens as what it
// leads to (Wine shows the Unix side's links so) is not renamed, as that would
// move what it leads to.
Error moveBelow(FolderBelow::State* s, const PathBelow& from, const PathBelow& to, bool replace,
                bool writeThrough, bool lookFirst) {
  std::vector<std::wstring> fromElements, toElements;
  HeldParent fromParent, toParent;
  if (Error e = parentOf(s, from, fromParent, fromElements)) return e;
  if (Error e = parentOf(s, to, toParent, toElements)) return e;
  win32::forget(s->tree, fromElements);
  win32::forget(s->tree, toElements);
  FileHandle item;
  if (Error e = openItself(fromParent.folder, fromElements.back(),
                           DELETE | FILE_READ_ATTRIBUTES | (writeThrough ? FILE_WRITE_DATA : 0),
                           item, from.text())) {
    return e;
  }
  if (!item) return systemError(ERROR_FILE_NOT_FOUND, from.text());
  if (lookFirst) {
    Look look;
    if (Error e = win32::lookAtItem(fromParent.folder, fromParent.final, fromElements.back(),
                                    item.get(), look, from.text())) {
      return e;
    }
    if (look.link && !look.reparse) return systemError(ERROR_ACCESS_DENIED, from.text());
  }
  if (Error e =
          win32::renameInto(item.get(), toParent.folder, toElements.back(), replace, to.text())) {
    return e;
  }
  // The name change itself on the disk, as a written-through move does it.
  if (writeThrough && !FlushFileBuffers(item.get())) return lastError(to.text());
  return {};
}

// Gives the new file `file`, whose handle is `handle`, the name `to`. One
// still open is renamed through its handle (created with DELETE access): the
// very file written takes the name, and the name it was created by is never
// looked up again. A closed one goes by its name.
Error renameNew(FolderBelow::State* s, NewFile& file, NativeFileTraits::Value handle,
                const PathBelow& to, bool replace, bool writeThrough) {
  if (handle == NativeFileTraits::invalid()) {
    return moveBelow(s, file.below(), to, replace, writeThrough, false);
  }
  if (Error e = renameItem(s, reinterpret_cast<void*>(handle), to, replace, writeThrough)) return e;
  return file.close();
}

}  // namespace

FolderBelow::FolderBelow() = default;
FolderBelow::~FolderBelow() = default;
void FolderBelow::close() { state_.reset(); }

Error FolderBelow::open(const std::string& folder) {
  state_.reset();
  if (Error e = refuseNul(folder)) return e;
  auto s = std::make_unique<State>();
  if (Error e = win32::fullPath(widen(folder), s->full, folder)) return e;
  while (s->full.size() > 3 && (s->full.back() == L'\\' || s->full.back() == L'/')) {
    s->full.pop_back();
  }
  // The folder itself may not be a link: the host writes here elevated,
  // and the folder is the user's to change. It is opened by its name
  // relative to its parent, which is held meanwhile and was reached through
  // no link that a program of the user made (win32/page_path.h); the
  // parent's listing must show that very folder (lookAtItem).
  win32::PagePathOpen above;
  above.access = win32::kHoldAccess;
  above.share = win32::kHoldShare;
  above.folder = true;
  Look look;
  const auto cut = s->full.find_last_of(L'\\');
  if (cut != std::wstring::npos && cut + 1 < s->full.size()) {
    const std::wstring parentPath = s->full.substr(0, cut == 2 ? 3 : cut);
    const std::wstring name = s->full.substr(cut + 1);
    FileHandle parent;
    std::wstring parentFinal;
    if (Error e = win32::openPagePath(win32::narrow(parentPath), above, parent, &parentFinal)) {
      return e;
    }
    win32::RelativeOpen how;
    how.access = win32::kHoldAccess;
    how.share = win32::kHoldShare;
    how.disposition = FILE_OPEN;
    if (Error e = openNoLink(parent.get(), parentFinal, name, how, s->tree.root, look, folder)) {
      return e;
    }
  } else {
    // A drive's root.
    if (Error e = win32::openPagePath(win32::narrow(s->full), above, s->tree.root)) return e;
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(s->tree.root.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
      return lastError(folder);
    }
    look.attributes = tag.FileAttributes;
  }
  if (!(look.attributes & FILE_ATTRIBUTE_DIRECTORY)) return systemError(ERROR_DIRECTORY, folder);
  if (Error e = win32::finalPathOf(s->tree.root.get(), s->tree.final, folder)) return e;
  s->folder = path::clean(folder, kStyle);
  s->fullFolder = path::clean(win32::narrow(s->full), kStyle);
  state_ = std::move(s);
  return {};
}

Error FolderBelow::makeFolders(const PathBelow& path, unsigned) {
  std::vector<std::wstring> elements;
  if (Error e = relativeOf(state_.get(), path, elements)) return e;
  HeldParent made;
  return win32::walk(state_->tree, elements, elements.size(), true, path.text(), made);
}

Error FolderBelow::syncNames() {
  if (!state_ || !state_->tree.root) return notOpen();
  return {};
}

Error FolderBelow::makeOwnFolder(const PathBelow& below, FolderBelow& made) {
  made.close();
  const std::string& path = below.text();
  std::vector<std::wstring> elements;
  HeldParent parent;
  if (Error e = parentOf(state_.get(), below, parent, elements)) return e;
  win32::OwnFolderSecurity security;
  if (Error e = security.make()) return e;
  auto s = std::make_unique<State>();
  RelativeOpen how;
  how.access = win32::kHoldAccess;
  how.share = win32::kHoldShare;
  how.disposition = FILE_CREATE;
  how.options = FILE_DIRECTORY_FILE;
  how.attributes = FILE_ATTRIBUTE_NORMAL;
  how.security = security.descriptor();
  Look look;
  if (Error e =
          openNoLink(parent.folder, parent.final, elements.back(), how, s->tree.root, look, path)) {
    return e;
  }
  s->tree.final = parent.final + L'\\' + elements.back();
  s->full = state_->full;
  for (const std::wstring& element : elements) s->full += L'\\' + element;
  s->folder = state_->folder;
  s->fullFolder = state_->fullFolder;
  s->base = below.elements();
  s->own = true;
  made.state_ = std::move(s);
  return {};
}

Error FolderBelow::removeAll(const PathBelow& path) {
  std::vector<std::wstring> elements;
  HeldParent parent;
  if (Error e = parentOf(state_.get(), path, parent, elements)) {
    return e.isNotFound() ? Error() : e;
  }
  win32::forget(state_->tree, elements);
  return removeItem(parent.folder, parent.final, elements.back(), path.text());
}

Error FolderBelow::rename(const PathBelow& from, const PathBelow& to, bool writeThrough) {
  return moveBelow(state_.get(), from, to, true, writeThrough, true);
}

Error FolderBelow::renameIfFree(const PathBelow& from, const PathBelow& to) {
  return moveBelow(state_.get(), from, to, false, false, true);
}

Error FolderBelow::rename(NewFile& file, const PathBelow& to, bool writeThrough) {
  return renameNew(state_.get(), file, file.handle_.get(), to, true, writeThrough);
}

Error FolderBelow::renameIfFree(NewFile& file, const PathBelow& to) {
  return renameNew(state_.get(), file, file.handle_.get(), to, false, false);
}

Error FolderBelow::syncFileData(NewFile& file) {
  return file.handle_ ? file.syncData() : syncFileData(file.below());
}

Error FolderBelow::createFile(const PathBelow& below, unsigned, NewFile& out) {
  const std::string& path = below.text();
  if (below.namesFolder()) return systemError(ERROR_ACCESS_DENIED, path);
  std::vector<std::wstring> elements;
  HeldParent parent;
  if (Error e = parentOf(state_.get(), below, parent, elements)) return e;
  FileHandle file;
  // Directly in the host's own folder a new file needs no look at where it
  // went (win32::createInOwnFolder).
  Error e =
      state_->own && elements.size() == 1
          ? win32::createInOwnFolder(parent.folder, elements.back(), GENERIC_WRITE, file, path)
          : createVerified(parent.folder, parent.final, elements.back(), GENERIC_WRITE, file, path);
  if (e) return e;
  NativeFile handle;
  handle.reset(reinterpret_cast<NativeFileTraits::Value>(file.release()));
  out.adopt(std::move(handle), below);
  return {};
}

Occupant FolderBelow::occupant(const PathBelow& path) {
  std::vector<std::wstring> elements;
  HeldParent parent;
  if (Error e = parentOf(state_.get(), path, parent, elements)) {
    return e.isNotFound() ? Occupant::kNothing : Occupant::kOther;
  }
  FileHandle item;
  if (openItself(parent.folder, elements.back(), FILE_READ_ATTRIBUTES, item, path.text())) {
    return Occupant::kOther;
  }
  if (!item) return Occupant::kNothing;
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(item.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return Occupant::kOther;
  }
  // A rename does not replace a read-only file.
  const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE;
  return (tag.FileAttributes & notPlain) ? Occupant::kOther : Occupant::kFile;
}

Error FolderBelow::openRead(const PathBelow& below, ReadableFile& out) {
  const std::string& path = below.text();
  std::vector<std::wstring> elements;
  HeldParent parent;
  if (Error e = parentOf(state_.get(), below, parent, elements)) return e;
  FileHandle file;
  RelativeOpen how;
  how.access = GENERIC_READ;
  how.share = kLookShare;
  how.disposition = FILE_OPEN;
  how.options = FILE_NON_DIRECTORY_FILE;
  Look look;
  if (Error e = openNoLink(parent.folder, parent.final, elements.back(), how, file, look, path)) {
    return e;
  }
  return out.adopt(NativeFile(reinterpret_cast<NativeFileTraits::Value>(file.release())), path);
}

Error FolderBelow::syncFileData(const PathBelow& below) {
  const std::string& path = below.text();
  std::vector<std::wstring> elements;
  HeldParent parent;
  if (Error e = parentOf(state_.get(), below, parent, elements)) return e;
  FileHandle file;
  RelativeOpen how;
  how.access = GENERIC_WRITE;  // what FlushFileBuffers asks of its handle
  how.share = kLookShare;
  how.disposition = FILE_OPEN;
  how.options = FILE_NON_DIRECTORY_FILE;
  Look look;
  if (Error e = openNoLink(parent.folder, parent.final, elements.back(), how, file, look, path)) {
    return e;
  }
  if (!FlushFileBuffers(file.get())) return lastError(path);
  return {};
}

StagedFileBelow::StagedFileBelow() = default;
StagedFileBelow::~StagedFileBelow() { discard(); }

Error StagedFileBelow::open(FolderBelow& folder, const PathBelow& below, unsigned) {
  discard();
  const std::string& target = below.text();
  if (below.namesFolder()) return systemError(ERROR_ACCESS_DENIED, target);
  std::vector<std::wstring> elements;
  HeldParent parent;
  if (Error e = parentOf(folder.state_.get(), below, parent, elements)) return e;
  const std::wstring& name = elements.back();

  auto s = std::make_unique<State>();
  FileHandle existing;
  if (Error e = openItself(parent.folder, name, FILE_READ_ATTRIBUTES, existing, target)) return e;
  if (existing) {
    Look look;
    if (Error e =
            win32::refuseLink(parent.folder, parent.final, name, existing.get(), look, target)) {
      return e;
    }
    // A plain write fails on a folder or a read-only file (even for an
    // administrator), and on a file in use; the replacement fails the same
    // way, before anything is written.
    if (look.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
      return systemError(ERROR_ACCESS_DENIED, target);
    }
    FileHandle probe;
    if (Error e = openItself(parent.folder, name, GENERIC_WRITE, probe, target)) return e;
    s->replacing = true;
  }

  // Staged in a folder of the host's own directly below the root: a kill
  // leaves nothing beside the target, and the next start sweeps it.
  PathBelow stagingPath;
  if (Error e = below.prefix(folder.state_->base.size()).child(stagingFolderName(), stagingPath)) {
    return e;
  }
  if (Error e = folder.makeOwnFolder(stagingPath, s->staging)) return e;
  s->root = &folder;
  s->stagingPath = stagingPath;
  if (Error e = win32::createInOwnFolder(s->staging.state_->tree.root.get(), L"new", GENERIC_WRITE,
                                         s->file, target)) {
    return e;
  }
  s->held = std::move(parent.held);
  s->folder = parent.folder;
  s->target = target;
  s->name = name;
  state_ = std::move(s);
  return {};
}

Error StagedFileBelow::write(const void* data, std::size_t n) {
  if (!state_ || !state_->file) return systemError(ERROR_INVALID_HANDLE, "file not open");
  return win32::writeAll(state_->file.get(), data, n, state_->target);
}

Error StagedFileBelow::commit() {
  if (!state_ || !state_->file) return systemError(ERROR_INVALID_HANDLE, "file not open");
  State& s = *state_;
  Error error;
  // A file that replaces another is on the disk before it takes the old
  // one's name, so that a power loss leaves the old content or the new,
  // never an empty file.
  if (s.replacing && !FlushFileBuffers(s.file.get())) error = lastError(s.target);
  if (!error) reachedStep("staged");
  // Renamed through its own handle into the held folder: a link put at the
  // target meanwhile is replaced itself, never followed.
  if (!error) error = win32::renameInto(s.file.get(), s.folder, s.name, true, s.target);
  if (error) {
    state_.reset();
    return error;
  }
  // The name change written through, and the file closed (here it is
  // renamed through its handle, so it closes only now). The new content
  // stands under the target's name already, so a failure of either is no
  // failure of the write (the same contract on every system).
  if (s.replacing) FlushFileBuffers(s.file.get());
  CloseHandle(s.file.release());
  state_.reset();
  return {};
}

void StagedFileBelow::discard() { state_.reset(); }

bool isRefusal(const Error& e) {
  return e && (e.code() == static_cast<int>(kLinkRefused) ||
               e.code() == static_cast<int>(kOutsideRefused));
}

Error notBelowRefusal(const std::string& path) { return refusal(kOutsideRefused, path); }

}  // namespace zq::platform
