#include <windows.h>

#include <vector>

#include "platform/account.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace zq::platform {
namespace {

using ProfileQuery = BOOL(WINAPI*)(HANDLE token, LPWSTR folder, LPDWORD size);

}  // namespace

Error lookupHomeDirectory(std::string& home) {
  // The profile query's library is not one of the system's known libraries,
  // so importing it would let the loader take a copy from the program's own
  // folder, before any code of ours runs. It is loaded from the system
  // folder by name instead.
  win32::LibraryHandle userenv(
      LoadLibraryExW(L"userenv.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!userenv) return win32::lastError("account lookup: userenv.dll");
  auto query = reinterpret_cast<ProfileQuery>(
      reinterpret_cast<void*>(GetProcAddress(userenv.get(), "GetUserProfileDirectoryW")));
  if (!query) return win32::lastError("account lookup: GetUserProfileDirectoryW");

  win32::KernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    return win32::lastError("account lookup");
  }
  DWORD size = 0;
  query(token.get(), nullptr, &size);
  if (size == 0) return win32::lastError("account lookup");
  std::vector<wchar_t> buffer(size);
  if (!query(token.get(), buffer.data(), &size)) {
    return win32::lastError("account lookup");
  }
  home = win32::narrow(std::wstring_view(buffer.data()));
  return {};
}

}  // namespace zq::platform
