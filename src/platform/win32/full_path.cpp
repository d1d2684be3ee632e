#include "platform/win32/full_path.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace zq::win32 {

Error fullPath(const std::wstring& path, std::wstring& out, const std::string& context) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return lastError(context);
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return lastError(context);
  full.resize(n);
  out = std::move(full);
  return {};
}

}  // namespace zq::win32
