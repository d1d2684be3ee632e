#include "platform/win32/page_path.h"

#include <windows.h>
#include <winternl.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "core/link_owner.h"
#include "core/nul_check.h"
#include "platform/win32/full_path.h"
#include "platform/win32/held_folder_walk.h"
#include "platform/win32/nt_file.h"
#include "platform/win32/wide.h"

namespace zq::win32 {
namespace {

// What each folder on the way is opened with: enough to walk on, look at it
// and read its owner. Without FILE_SHARE_DELETE nobody renames it away while
// the walk holds it.
constexpr unsigned long kWalkAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL;
constexpr unsigned long kWalkShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

bool startsWith(const std::wstring& s, const wchar_t* prefix) {
  const std::size_t n = wcslen(prefix);
  return s.size() >= n && CompareStringOrdinal(s.c_str(), static_cast<int>(n), prefix,
                                               static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

// Splits the full path `full` into the native name of its volume's root
// ("\??\C:\", "\??\UNC\server\share\", "\??\Volume{…}\") and the rest.
bool splitRoot(const std::wstring& full, std::wstring& root, std::wstring& rest) {
  std::wstring p = full;
  if (startsWith(p, L"\\\\?\\")) {
    p = p.substr(4);
    if (startsWith(p, L"UNC\\")) {
      p = L"\\\\" + p.substr(4);
    } else if (startsWith(p, L"Volume{")) {
      const std::size_t cut = p.find(L'\\');
      root = L"\\??\\" + (cut == std::wstring::npos ? p : p.substr(0, cut)) + L"\\";
      rest = cut == std::wstring::npos ? std::wstring() : p.substr(cut + 1);
      return true;
    }
  } else if (startsWith(p, L"\\\\.\\")) {
    return false;  // a device, not a path of folders
  }
  if (p.size() >= 3 && p[1] == L':' && p[2] == L'\\') {
    root = L"\\??\\" + p.substr(0, 3);
    rest = p.substr(3);
    return true;
  }
  if (startsWith(p, L"\\\\")) {
    const std::size_t server = p.find(L'\\', 2);
    if (server == std::wstring::npos || server == 2) return false;
    std::size_t share = p.find(L'\\', server + 1);
    if (share == server + 1) return false;
    if (share == std::wstring::npos) share = p.size();
    root = L"\\??\\UNC\\" + p.substr(2, share - 2) + L"\\";
    rest = share < p.size() ? p.substr(share + 1) : std::wstring();
    return true;
  }
  return false;
}

Error openRoot(const std::wstring& root, unsigned long access, unsigned long share, FileHandle& out,
               const std::string& context) {
  UNICODE_STRING name;
  name.Buffer = const_cast<wchar_t*>(root.c_str());
  name.Length = static_cast<USHORT>(root.size() * sizeof(wchar_t));
  name.MaximumLength = name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = INVALID_HANDLE_VALUE;
  const NTSTATUS status =
      NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, 0, share, FILE_OPEN,
                   FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (status < 0) return systemError(RtlNtStatusToDosError(status), context);
  out.reset(h);
  return {};
}

// Reparse points that name another place (junctions, mount points, symbolic
// links) carry this bit in their tag; others (files kept in the cloud,
// deduplicated files) are the item itself.
bool namesAnotherPlace(unsigned long tag) { return (tag & 0x20000000u) != 0; }

}  // namespace

Error ownerOf(void* h, std::string& sid) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD code = GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                     nullptr, nullptr, &sd);
  if (code != ERROR_SUCCESS) return systemError(code, "the owner of a link");
  wchar_t* text = nullptr;
  const bool converted = owner && ConvertSidToStringSidW(owner, &text);
  if (converted) {
    sid = narrow(text);
    LocalFree(text);
  }
  LocalFree(sd);
  return converted ? Error() : lastError("the owner of a link");
}

Error openPagePath(const std::string& path, const PagePathOpen& how, FileHandle& out,
                   std::wstring* final) {
  out.reset();
  if (Error e = refuseNul(path)) return e;
  if (path.empty()) return systemError(ERROR_PATH_NOT_FOUND, "empty path");
  std::wstring full;
  if (Error e = fullPath(widen(path), full, path)) return e;
  std::wstring root;
  std::wstring rest;
  if (!splitRoot(full, root, rest)) return systemError(ERROR_BAD_PATHNAME, path);
  const std::vector<std::wstring> elements = elementsOf(rest);

  // Every folder on the way stays held until the last element is open.
  std::vector<FileHandle> held(1);
  const bool rootIsLast = elements.empty();
  if (Error e = openRoot(root, rootIsLast ? how.access | kWalkAccess : kWalkAccess,
                         rootIsLast ? how.share : kWalkShare, held.back(), path)) {
    return e;
  }
  std::wstring at;
  if (Error e = finalPathOf(held.back().get(), at, path)) return e;

  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::wstring& name = elements[i];
    const bool last = i + 1 == elements.size();
    void* above = held.back().get();
    RelativeOpen open;
    open.access = last ? how.access | FILE_READ_ATTRIBUTES | READ_CONTROL : kWalkAccess;
    open.share = last ? how.share : kWalkShare;
    open.disposition = how.create ? FILE_OPEN_IF : FILE_OPEN;
    open.options = FILE_OPEN_REPARSE_POINT;
    if (!last || how.folder) open.options |= FILE_DIRECTORY_FILE;
    if (last && how.file) open.options |= FILE_NON_DIRECTORY_FILE;
    if (how.create) open.attributes = FILE_ATTRIBUTE_NORMAL;
    FileHandle item;
    if (Error e = openRelative(above, name, open, item, path)) return e;

    Look look;
    if (Error e = lookAtItem(above, at, name, item.get(), look, path)) return e;
    if (!look.link) {
      at += L'\\' + name;
      held.push_back(std::move(item));
      continue;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!look.reparse ||
        !GetFileInformationByHandleEx(item.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
      // A link that the system resolved without showing one: its owner
      // cannot be asked.
      return refusal(kLinkRefused, path);
    }
    FileHandle pinned;
    if (namesAnotherPlace(tag.ReparseTag)) {
      std::string owner;
      if (Error e = how.owner(item.get(), owner)) return e;
      if (!isTrustedLinkOwner(owner)) {
        return Error::system(
            static_cast<int>(kLinkRefused),
            path + ": leads through a link that no administrator made (owner " + owner + ")",
            false);
      }
      // Held with reading shared only, nobody changes or removes the link
      // while it is followed.
      pinned.reset(ReOpenFile(item.get(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
      if (!pinned) return lastError(path);
    }
    open.options &= ~static_cast<unsigned long>(FILE_OPEN_REPARSE_POINT);
    open.disposition = FILE_OPEN;
    FileHandle followed;
    if (Error e = openRelative(above, name, open, followed, path)) return e;
    if (Error e = finalPathOf(followed.get(), at, path)) return e;
    if (pinned) held.push_back(std::move(pinned));
    held.push_back(std::move(followed));
  }
  if (how.folder || rootIsLast) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(held.back().get(), FileAttributeTagInfo, &tag, sizeof tag)) {
      return lastError(path);
    }
    if (how.folder && !(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return systemError(ERROR_DIRECTORY, path);
    }
  }
  if (final) *final = at;
  out = std::move(held.back());
  return {};
}

}  // namespace zq::win32
