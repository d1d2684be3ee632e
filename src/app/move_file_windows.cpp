/*
 * Moves through MoveFileW, which fails when the target exists, and builds absolute, upper-case
 * paths so that spellings differing only in case compare equal.
 */
#include <windows.h>

#include "app/move_file.h"
#include "core/path_rules.h"
#include "platform/win32/wide.h"

namespace zq {

Error moveFile(const std::string& from, const std::string& to) {
  if (from.find('\0') != std::string::npos || to.find('\0') != std::string::npos) {
    return Error::make("path holds a NUL character");
  }
  if (!MoveFileW(win32::widen(from).c_str(), win32::widen(to).c_str())) {
    return win32::lastError(from + " -> " + to);
  }
  return {};
}

Error comparablePath(const std::string& path, std::string& out) {
  std::wstring wide = win32::widen(path.empty() ? std::string(".") : path);
  // With no buffer the call returns the size including the final NUL, with one the length without
  // it: for "C:\a", 5 and then 4. A second result not below the buffer size means the path grew in
  // between.
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return win32::lastError(path);
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return win32::lastError(path);
  full.resize(n);
  CharUpperBuffW(full.data(), n);
  out = path::clean(win32::narrow(full), path::Style::Windows);
  return {};
}

}  // namespace zq
