/*
 * Opens, renames, removes and identifies items by handle, using native calls where a name must be
 * resolved in a held folder rather than through a path. The functions that take a name pass it
 * through isSingleElement first, so it cannot lead out of that folder or deeper into it. Native
 * statuses go through succeeded, which leaves the matching Win32 code where lastError finds it.
 * Opening and renaming are tried again while the item is busy; marking for removal is not.
 */
#include "platform/win32/nt_file.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/win32/busy_retry.h"
#include "platform/win32/wide.h"

namespace zq::win32 {
namespace {

// Declared here from the system's documentation: mingw-w64's winternl.h
// lacks the removal flags.
constexpr ULONG kDispositionDelete = 0x1;
// With this flag the name leaves the folder once the handle that marked it closes, even while
// other programs still have the file open; the plain removal waits for the last handle.
constexpr ULONG kDispositionPosix = 0x2;
constexpr ULONG kDispositionIgnoreReadOnly = 0x10;
// FileDispositionInfoEx and its structure, Windows 10 1607 and later.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionInfoEx {
  ULONG Flags;
};

// Declared here from the system's documentation: mingw-w64 declares it only
// for drivers.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc,
                                               PVOID apcContext, PIO_STATUS_BLOCK io, PVOID out,
                                               ULONG length, FILE_INFORMATION_CLASS kind,
                                               BOOLEAN singleEntry, PUNICODE_STRING name,
                                               BOOLEAN restart);

// These three have the top bit set and so are negative as NTSTATUS: failed() counts them as
// failures, and listedEntry has to test for them before it calls succeeded.
constexpr auto kBufferOverflow = static_cast<NTSTATUS>(0x80000005L);
constexpr auto kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
constexpr auto kNoSuchFile = static_cast<NTSTATUS>(0xC000000FL);

bool failed(NTSTATUS status) { return status < 0; }

// Leaves the system code for `status` in GetLastError(), as a Win32 call
// would, so that busy answers are tried again the same way.
bool succeeded(NTSTATUS status) {
  if (!failed(status)) return true;
  SetLastError(RtlNtStatusToDosError(status));
  return false;
}

// The result points into `name` and copies nothing, so `name` must outlive it and stay unchanged.
// Lengths are in bytes without the terminator: 32767 characters make 65534, which still fits the
// 16-bit field, while 32768 would make 65536 and wrap to 0. isSingleElement keeps names within
// that limit and must come first.
UNICODE_STRING counted(const std::wstring& name) {
  UNICODE_STRING s;
  s.Buffer = const_cast<wchar_t*>(name.c_str());
  s.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  s.MaximumLength = s.Length;
  return s;
}

}  // namespace

bool isSingleElement(const std::wstring& name) {
  // An empty name would open the held folder itself, and the dots mean the folder or its parent,
  // not an item in it.
  if (name.empty() || name == L"." || name == L"..") return false;
  // Longer names than a counted string holds do not fit a single element.
  if (name.size() > 32767) return false;
  return name.find_first_of(L"\\/") == std::wstring::npos;
}

Error openRelative(void* folder, const std::wstring& name, const RelativeOpen& how, FileHandle& out,
                   const std::string& context, bool* created) {
  // Emptied first, so that a failure does not leave the caller with the handle of an earlier open.
  out.reset();
  if (!isSingleElement(name)) return systemError(ERROR_INVALID_NAME, context);
  UNICODE_STRING counted_name = counted(name);
  OBJECT_ATTRIBUTES attributes;
  // With `folder` as the root, the system looks the name up in the folder that the handle holds,
  // wherever that folder has been moved since.
  InitializeObjectAttributes(&attributes, &counted_name, OBJ_CASE_INSENSITIVE, folder,
                             how.security);
  IO_STATUS_BLOCK io{};
  HANDLE h = INVALID_HANDLE_VALUE;
  const bool ok = retryWhileBusy([&] {
    h = INVALID_HANDLE_VALUE;
    // SYNCHRONIZE is added because the synchronous option requires it. That option makes reads and
    // writes through the handle finish before they return, as the plain ReadFile and WriteFile
    // calls elsewhere expect.
    const NTSTATUS status = NtCreateFile(&h, how.access | SYNCHRONIZE, &attributes, &io, nullptr,
                                         how.attributes, how.share, how.disposition,
                                         how.options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    return succeeded(status);
  });
  if (!ok) return lastError(context);
  out.reset(h);
  // Tells a newly made item from one that was already there, for dispositions that allow both. It
  // is set on success only.
  if (created) *created = io.Information == FILE_CREATED;
  return {};
}

Error renameInto(void* item, void* folder, const std::wstring& name, bool replace,
                 const std::string& context) {
  if (!isSingleElement(name)) return systemError(ERROR_INVALID_NAME, context);
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  // Room for the fixed part, the name and a zero wide character: a two-letter name takes 4 bytes
  // and 2 more. The length field below counts only the 4.
  std::vector<char> buffer(offsetof(FILE_RENAME_INFORMATION, FileName) + bytes + sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  // The new name is relative to this handle. It may be a folder other than the item's own, which
  // makes the rename a move within the volume.
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<ULONG>(bytes);
  std::memcpy(info->FileName, name.data(), bytes);
  const bool ok = retryWhileBusy([&] {
    IO_STATUS_BLOCK io{};
    return succeeded(NtSetInformationFile(item, &io, info, static_cast<ULONG>(buffer.size()),
                                          FileRenameInformation));
  });
  return ok ? Error() : lastError(context);
}

// The item goes when its handle closes, not at this call. The newer form of removal is tried
// first, and only codes that mean the system or file system does not know it lead on to the older
// one; a refusal such as access denied is returned at once.
Error markForRemoval(void* item, const std::string& context) {
  DispositionInfoEx ex{kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly};
  if (SetFileInformationByHandle(item, kDispositionInfoEx, &ex, sizeof ex)) return {};
  const DWORD code = GetLastError();
  // Older systems know the plain removal only; a read-only item then loses
  // that attribute first (the handle has the access for it).
  if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED &&
      code != ERROR_INVALID_FUNCTION && code != ERROR_CALL_NOT_IMPLEMENTED) {
    return systemError(code, context);
  }
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(item, FileBasicInfo, &basic, sizeof basic) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    // Zero attributes mean leave them as they are. An item whose sole attribute was read-only
    // would come out as 0 and stay read-only, so the explicit normal attribute is set instead.
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    // A time of zero leaves that time unchanged, so only the attributes are written.
    basic.CreationTime.QuadPart = basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = basic.ChangeTime.QuadPart = 0;
    SetFileInformationByHandle(item, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO plain{};
  plain.DeleteFile = TRUE;
  if (!SetFileInformationByHandle(item, FileDispositionInfo, &plain, sizeof plain)) {
    return lastError(context);
  }
  return {};
}

Error listedEntry(void* folder, const std::wstring& name, ListedEntry& out,
                  const std::string& context) {
  // Cleared first, so a name with nothing at it returns no failure and `found` stays false.
  out = {};
  if (!isSingleElement(name)) return systemError(ERROR_INVALID_NAME, context);
  // The folder itself, a reparse point set on it meanwhile included.
  FileHandle listing(ReOpenFile(folder, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!listing) return lastError(context);
  // The entry listed may be longer than `name` (a short alias lists its
  // long name).
  NameRecordRoom room;
  // The name serves as the search pattern, so the system picks out the entry and the folder is not
  // read through.
  UNICODE_STRING pattern = counted(name);
  NTSTATUS status;
  // One entry is asked for, and the search restarts each time, so a retry with more room gets the
  // same entry from its beginning. If the room cannot grow, the loop ends with the overflow
  // status, which is then returned as a failure.
  do {
    IO_STATUS_BLOCK io{};
    status =
        NtQueryDirectoryFile(listing.get(), nullptr, nullptr, nullptr, &io, room.data(),
                             room.size(), FileIdBothDirectoryInformation, TRUE, &pattern, TRUE);
  } while (status == kBufferOverflow && room.grow(sizeof(FILE_ID_BOTH_DIR_INFO)));
  if (status == kNoMoreFiles || status == kNoSuchFile) return {};
  if (!succeeded(status)) return lastError(context);
  const auto* entry = static_cast<const FILE_ID_BOTH_DIR_INFO*>(room.data());
  out.found = true;
  out.id = entry->FileId.QuadPart;
  out.attributes = entry->FileAttributes;
  return {};
}

// Asks the open item for its file id, the same kind of number that listedEntry reports for a name,
// so the two can be compared within one volume. On failure `id` keeps its old value.
Error fileIdOf(void* item, long long& id, const std::string& context) {
  FILE_INTERNAL_INFORMATION info{};
  IO_STATUS_BLOCK io{};
  if (!succeeded(NtQueryInformationFile(item, &io, &info, sizeof info, FileInternalInformation))) {
    return lastError(context);
  }
  id = info.IndexNumber.QuadPart;
  return {};
}

}  // namespace zq::win32
