#include "platform/win32/full_path.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace zq::win32 {

Error fullPath(const std::wstring& path, std::wstring& out, const std::string& context) {
  // Room for any path short of the old limit twice over, so that one call
  // does (an extraction asks for two paths per entry); a longer one is asked
  // again with the size the first call gave.
  std::wstring full(2 * MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0) return lastError(context);
  if (n >= full.size()) {
    full.assign(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return lastError(context);
  }
  full.resize(n);
  out = std::move(full);
  return {};
}

}  // namespace zq::win32
