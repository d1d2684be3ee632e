/*
 * Deletes a path and everything below it through the wide Windows calls, children before their
 * folder, stopping at the first error. Each level carries the path in two forms: a wide one for
 * the system and a UTF-8 one for error reports. Deletions go through a busy retry, and an item
 * found missing at any step counts as removed.
 */
#include <windows.h>

#include <vector>

#include "core/nul_check.h"
#include "platform/win32/busy_retry.h"
#include "platform/win32/handles.h"
#include "platform/win32/system_path.h"
#include "platform/win32/wide.h"
#include "remove_all.h"

namespace zq::test {
namespace {

using win32::FindHandle;
using win32::retryWhileBusy;
using win32::systemError;
using win32::systemPath;

bool isSep(wchar_t c) { return c == L'\\' || c == L'/'; }

// Without trailing separators, except where only a root would be left.
std::wstring trimmed(std::wstring p) {
  while (p.size() > 1 && isSep(p.back()) && p[p.size() - 2] != L':' && !isSep(p[p.size() - 2])) {
    p.pop_back();
  }
  return p;
}

bool isDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The entries of folder `wp` by name; false with the system's code.
bool findAll(const std::wstring& wp, std::vector<std::wstring>& out, DWORD& code) {
  std::wstring pattern = wp;
  if (!pattern.empty() && !isSep(pattern.back())) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW fd;
  FindHandle find(FindFirstFileExW(systemPath(pattern).c_str(), FindExInfoBasic, &fd,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    // Saved at once, since the attribute query below can overwrite the last error.
    code = GetLastError();
    // A drive's empty root has not even "." and "..".
    const DWORD a = GetFileAttributesW(systemPath(wp).c_str());
    if (code == ERROR_FILE_NOT_FOUND && a != INVALID_FILE_ATTRIBUTES &&
        (a & FILE_ATTRIBUTE_DIRECTORY)) {
      return true;
    }
    return false;
  }
  do {
    if (!isDotEntry(fd.cFileName)) out.emplace_back(fd.cFileName);
  } while (FindNextFileW(find.get(), &fd));
  // FindNextFileW returns false at the end as well as on failure, so the code decides whether the
  // list is complete.
  code = GetLastError();
  return code == ERROR_NO_MORE_FILES;
}

Error removeTree(const std::wstring& wp, const std::string& path) {
  const std::wstring sp = systemPath(wp);
  // For a link these are the link's own attributes, which is what the reparse check below relies
  // on.
  const DWORD a = GetFileAttributesW(sp.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (win32::isNotFoundCode(code)) return {};
    return systemError(code, path);
  }
  // Windows refuses to delete a read-only item, so the flag goes first. The result is not checked;
  // a failure here shows up in the deletion.
  if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(sp.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    if (!retryWhileBusy([&] { return DeleteFileW(sp.c_str()) != 0; })) {
      const DWORD code = GetLastError();
      if (!win32::isNotFoundCode(code)) return systemError(code, path);
    }
    return {};
  }
  // A linked folder (junction or folder link) goes itself; what it points to
  // stays.
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    std::vector<std::wstring> names;
    DWORD code = 0;
    // The listing is finished and its search handle out of scope before the first child goes; an
    // open one could keep the folder from being removed.
    if (!findAll(wp, names, code)) return systemError(code, path);
    for (const std::wstring& name : names) {
      const std::wstring child = wp + L'\\' + name;
      if (Error e = removeTree(child, path + "\\" + win32::narrow(name))) return e;
    }
  }
  if (!retryWhileBusy([&] { return RemoveDirectoryW(sp.c_str()) != 0; })) {
    const DWORD code = GetLastError();
    if (!win32::isNotFoundCode(code)) return systemError(code, path);
  }
  return {};
}

}  // namespace

Error removeAll(const std::string& path) {
  if (Error e = refuseNul(path)) return e;
  if (path.empty()) return {};
  return removeTree(trimmed(win32::widen(path)), path);
}

}  // namespace zq::test
