#include "platform/win32/items_below.h"

#include <windows.h>
#include <winternl.h>

#include <random>
#include <vector>

#include "core/spare_name.h"
#include "platform/win32/held_folder_walk.h"
#include "platform/win32/nt_file.h"
#include "platform/win32/wide.h"

namespace zq::win32 {

Error namesIn(void* h, std::vector<std::wstring>& names, const std::string& context) {
  names.clear();
  std::vector<char> buffer(64 * 1024);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!GetFileInformationByHandleEx(h, kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
      const DWORD code = GetLastError();
      if (code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND) return {};
      return systemError(code, context);
    }
    kind = FileIdBothDirectoryInfo;
    for (std::size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(std::move(name));
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

// Opens the item `name` in `folder` itself (a link is opened, never
// followed). Nothing there leaves `out` empty without a failure.
Error openItself(void* folder, const std::wstring& name, unsigned long access, FileHandle& out,
                 const std::string& context) {
  RelativeOpen how;
  how.access = access;
  how.share = kLookShare;
  how.disposition = FILE_OPEN;
  how.options = FILE_OPEN_REPARSE_POINT;
  Error e = openRelative(folder, name, how, out, context);
  if (e && e.isNotFound()) return {};
  return e;
}

bool isExistsCode(int code) { return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS; }

// What FILE_CREATE makes is a new regular file named `name` in the very
// folder that `folder` holds: the name is one element placed by PathBelow (no
// stream, no path, and the native call knows no device names), it is looked
// up in the held folder itself (a reparse point set on that folder meanwhile
// is never evaluated for it), and anything standing at the name, a link, a
// folder or an item whose short alias it is, fails the create. So no create
// can be redirected; what createVerified adds is a second look in a folder
// that other programs may change. In the host's own folder (makeOwnFolder),
// where only SYSTEM and Administrators may add, rename or set reparse points,
// that look finds nothing new and is left out: it costs a query of the file's
// path on the volume for every staged entry of an extraction.
Error createInOwnFolder(void* folder, const std::wstring& name, unsigned long access,
                        FileHandle& file, const std::string& context) {
  RelativeOpen how;
  how.access = access | DELETE | FILE_READ_ATTRIBUTES;
  how.disposition = FILE_CREATE;
  how.options = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
  how.attributes = FILE_ATTRIBUTE_NORMAL;
  return openRelative(folder, name, how, file, context);
}

Error createVerified(void* folder, const std::wstring& folderFinal, const std::wstring& name,
                     unsigned long access, FileHandle& file, const std::string& context) {
  FileHandle h;
  if (Error e = createInOwnFolder(folder, name, access, h, context)) return e;
  std::wstring final;
  Error e = finalPathOf(h.get(), final, context);
  if (!e && !sameName(final, folderFinal + L'\\' + name)) e = refusal(kLinkRefused, context);
  if (e) {
    // The failure told is the one above; the new file is the host's own.
    ignoreFailure(markForRemoval(h.get(), context));
    return e;
  }
  file = std::move(h);
  return {};
}

namespace {

// Creates new files at names from `nextName` until one is free.
template <typename NextName>
Error createAtFreeName(void* folder, const std::wstring& folderFinal, NextName nextName,
                       unsigned long access, FileHandle& file, std::wstring& created,
                       const std::string& context) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::wstring name = nextName();
    if (Error e = createVerified(folder, folderFinal, name, access, file, context)) {
      if (isExistsCode(e.code())) continue;
      return e;
    }
    created = name;
    return {};
  }
  return systemError(ERROR_FILE_EXISTS, context + ": no free name for a new file");
}

}  // namespace

Error createSpare(void* folder, const std::wstring& folderFinal, std::string_view base,
                  std::string_view tag, unsigned long access, FileHandle& file,
                  std::wstring& created, const std::string& context) {
  return createAtFreeName(
      folder, folderFinal, [&] { return widen(spareName(base, tag)); }, access, file, created,
      context);
}

Error createBeside(void* folder, const std::wstring& folderFinal, const std::wstring& prefix,
                   unsigned long access, FileHandle& file, std::wstring& created,
                   const std::string& context) {
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  const auto next = [&] {
    std::wstring name = prefix;
    for (int i = 0; i < 8; ++i) name.push_back(kLetters[random() % 36]);
    return name;
  };
  return createAtFreeName(folder, folderFinal, next, access, file, created, context);
}

// Removes the item `name` in `folder` (whose final path is `folderFinal`)
// with everything below it, each by its handle. A link goes itself; a folder
// is emptied only through its own handle, known to be no link, so what a
// link leads to is never reached.
Error removeItem(void* folder, const std::wstring& folderFinal, const std::wstring& name,
                 const std::string& context) {
  const std::wstring expected = folderFinal + L'\\' + name;
  FileHandle h;
  if (Error e = openItself(
          folder, name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY,
          h, context)) {
    return e;
  }
  if (!h) return {};
  // Looked at, not refused: a link here goes itself.
  Look look;
  if (Error e = lookAtItem(folder, folderFinal, name, h.get(), look, context)) return e;
  const bool isFolder = (look.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (look.link && !look.reparse) {
    // A link that the system resolves without showing it as one (Wine
    // shows the Unix side's links so): the handle is what it leads to, which
    // must stay. A file link's name is taken by a new empty file of the
    // host's own, which then goes; a folder link stays, and the steps after
    // the removal meet it.
    h.reset();
    if (isFolder) return systemError(ERROR_ACCESS_DENIED, context);
    FileHandle own;
    std::wstring ownName;
    if (Error e = createSpare(folder, folderFinal, "zq", "gone", 0, own, ownName, context)) {
      return e;
    }
    if (Error e = renameInto(own.get(), folder, name, true, context)) {
      // The failure told is the rename's; the new file is the host's own.
      ignoreFailure(markForRemoval(own.get(), context));
      return e;
    }
    return markForRemoval(own.get(), context);
  }
  if (isFolder && !look.link) {
    std::vector<std::wstring> names;
    if (Error e = namesIn(h.get(), names, context)) return e;
    for (const std::wstring& child : names) {
      if (Error e = removeItem(h.get(), expected, child, context + "\\" + narrow(child))) {
        return e;
      }
    }
  }
  return markForRemoval(h.get(), context);
}

}  // namespace zq::win32
