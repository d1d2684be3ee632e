#pragma once

// Include only from Windows-only test files, after <windows.h>.

namespace zq::win32 {

// Whether the test runs under Wine rather than Windows: Wine's own ntdll
// answers to a name that Windows' does not have.
inline bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace zq::win32
