#include "core/long_path.h"

namespace zq::longpath {
namespace {

bool isSep(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// "\\?\", "\\.\" and "\??\" (also with "/" for the two after the first
// character, as the system reads them): forms taken without rewriting.
bool isDeviceForm(std::wstring_view p) {
  if (p.size() < 4 || !isSep(p[3])) return false;
  if (isSep(p[0]) && isSep(p[1]) && (p[2] == L'?' || p[2] == L'.')) return true;
  return p[0] == L'\\' && p[1] == L'?' && p[2] == L'?';
}

bool isDrivePath(std::wstring_view p) {
  return p.size() >= 3 && isLetter(p[0]) && p[1] == L':' && isSep(p[2]);
}

// "\\server\..." with a name after the two separators.
bool isSharePath(std::wstring_view p) {
  return p.size() >= 3 && isSep(p[0]) && isSep(p[1]) && !isSep(p[2]) && !isDeviceForm(p);
}

// A "." or ".." element, which the extended-length form would keep as a name.
bool hasDotElement(std::wstring_view p) {
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(L'\\', start);
    if (end == std::wstring_view::npos) end = p.size();
    const std::wstring_view element = p.substr(start, end - start);
    if (element == L"." || element == L"..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool wantsExtendedForm(std::wstring_view path) {
  if (path.size() < kFrom || isDeviceForm(path)) return false;
  return isDrivePath(path) || isSharePath(path);
}

std::wstring extendedForm(std::wstring_view fullPath) {
  if (fullPath.size() < kFrom || isDeviceForm(fullPath)) return std::wstring(fullPath);
  // The system's full path name has "\" only and no "." or ".." elements;
  // anything else was not made by it and is passed on as it is.
  if (fullPath.find(L'/') != std::wstring_view::npos || hasDotElement(fullPath)) {
    return std::wstring(fullPath);
  }
  if (isDrivePath(fullPath)) return L"\\\\?\\" + std::wstring(fullPath);
  if (isSharePath(fullPath)) return L"\\\\?\\UNC\\" + std::wstring(fullPath.substr(2));
  return std::wstring(fullPath);
}

}  // namespace zq::longpath
