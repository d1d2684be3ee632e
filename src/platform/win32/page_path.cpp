#include "platform/win32/page_path.h"

#include <windows.h>
#include <winternl.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <cstring>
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

bool linkTargetOf(const unsigned char* record, std::size_t size, const std::wstring& shownAbove,
                  std::wstring& out) {
  // The record's layout (REPARSE_DATA_BUFFER): tag, length, reserved, then
  // for both kinds the substitute name's offset and length and the print
  // name's, and for a symbolic link its flags, before the names.
  if (size < 20) return false;
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(record[at] | (record[at + 1] << 8));
  };
  const unsigned long tag = record[0] | (record[1] << 8) | (record[2] << 16) |
                            (static_cast<unsigned long>(record[3]) << 24);
  std::size_t names = 0;
  bool relative = false;
  if (tag == IO_REPARSE_TAG_MOUNT_POINT) {
    names = 16;
  } else if (tag == IO_REPARSE_TAG_SYMLINK) {
    names = 20;
    relative = (record[16] & 1) != 0;  // SYMLINK_FLAG_RELATIVE
  } else {
    return false;  // a kind of link this host does not follow
  }
  const std::size_t offset = names + u16(8);
  const std::size_t length = u16(10);
  if (length == 0 || length % 2 != 0 || offset + length > size) return false;
  std::wstring target(length / 2, L'\0');
  std::memcpy(target.data(), record + offset, length);
  if (target.find(L'\0') != std::wstring::npos) return false;
  if (relative) {
    out = shownAbove + L'\\' + target;
    return true;
  }
  if (!startsWith(target, L"\\??\\")) return false;  // a device's own name
  target = target.substr(4);
  if (startsWith(target, L"UNC\\")) {
    out = L"\\\\" + target.substr(4);
  } else if (startsWith(target, L"Volume{")) {
    out = L"\\\\?\\" + target;
  } else {
    out = target;
  }
  return true;
}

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

namespace {

// Where the link `link` (a junction, mount point or symbolic link, opened
// itself) leads, as a full path; `shownAbove` is the path of the folder that
// holds it, for a symbolic link relative to it.
Error linkTarget(HANDLE link, const std::wstring& shownAbove, std::wstring& out,
                 const std::string& context) {
  std::vector<unsigned char> record(16 * 1024);
  DWORD got = 0;
  if (!DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, record.data(),
                       static_cast<DWORD>(record.size()), &got, nullptr)) {
    return lastError(context);
  }
  if (!linkTargetOf(record.data(), got, shownAbove, out)) return refusal(kLinkRefused, context);
  return {};
}

// Links followed on one path at most, as the system's own limit.
constexpr int kMostLinks = 31;

Error walkPagePath(const std::wstring& path, const PagePathOpen& how, FileHandle& out,
                   std::wstring* final, int linksLeft, const std::string& context) {
  std::wstring full;
  if (Error e = fullPath(path, full, context)) return e;
  std::wstring root;
  std::wstring rest;
  if (!splitRoot(full, root, rest)) return systemError(ERROR_BAD_PATHNAME, context);
  const std::vector<std::wstring> elements = elementsOf(rest);
  // The path as walked so far, as the page would write it.
  std::wstring shown = full.substr(0, full.size() - rest.size());
  while (shown.size() > 3 && shown.back() == L'\\') shown.pop_back();

  // Every folder on the way stays held until the last element is open.
  std::vector<FileHandle> held(1);
  const bool rootIsLast = elements.empty();
  if (Error e = openRoot(root, rootIsLast ? how.access | kWalkAccess : kWalkAccess,
                         rootIsLast ? how.share : kWalkShare, held.back(), context)) {
    return e;
  }
  std::wstring at;
  if (Error e = finalPathOf(held.back().get(), at, context)) return e;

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
    if (Error e = openRelative(above, name, open, item, context)) return e;

    Look look;
    if (Error e = lookAtItem(above, at, name, item.get(), look, context)) return e;
    if (!look.link) {
      at += L'\\' + name;
      if (!shown.empty() && shown.back() != L'\\') shown += L'\\';
      shown += name;
      held.push_back(std::move(item));
      continue;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!look.reparse ||
        !GetFileInformationByHandleEx(item.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
      // A link that the system resolved without showing one: its owner
      // cannot be asked.
      return refusal(kLinkRefused, context);
    }
    if (!namesAnotherPlace(tag.ReparseTag)) {
      // The item itself (a file kept in the cloud, a deduplicated file),
      // opened for its content.
      open.options &= ~static_cast<unsigned long>(FILE_OPEN_REPARSE_POINT);
      open.disposition = FILE_OPEN;
      FileHandle content;
      if (Error e = openRelative(above, name, open, content, context)) return e;
      at += L'\\' + name;
      if (!shown.empty() && shown.back() != L'\\') shown += L'\\';
      shown += name;
      held.push_back(std::move(content));
      continue;
    }
    std::string owner;
    if (Error e = how.owner(item.get(), owner)) return e;
    if (!isTrustedLinkOwner(owner)) {
      return Error::system(
          static_cast<int>(kLinkRefused),
          context + ": leads through a link that no administrator made (owner " + owner + ")",
          false);
    }
    // The system is never left to follow the link: the place it names is
    // walked element by element in turn, with what follows it on the path.
    if (linksLeft == 0) return systemError(ERROR_CANT_RESOLVE_FILENAME, context);
    std::wstring next;
    if (Error e = linkTarget(item.get(), shown, next, context)) return e;
    for (std::size_t k = i + 1; k < elements.size(); ++k) next += L'\\' + elements[k];
    return walkPagePath(next, how, out, final, linksLeft - 1, context);
  }
  if (how.folder || rootIsLast) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(held.back().get(), FileAttributeTagInfo, &tag, sizeof tag)) {
      return lastError(context);
    }
    if (how.folder && !(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return systemError(ERROR_DIRECTORY, context);
    }
  }
  if (final) *final = at;
  out = std::move(held.back());
  return {};
}

}  // namespace

Error openPagePath(const std::string& path, const PagePathOpen& how, FileHandle& out,
                   std::wstring* final) {
  out.reset();
  if (Error e = refuseNul(path)) return e;
  if (path.empty()) return systemError(ERROR_PATH_NOT_FOUND, "empty path");
  return walkPagePath(widen(path), how, out, final, kMostLinks, path);
}

}  // namespace zq::win32
