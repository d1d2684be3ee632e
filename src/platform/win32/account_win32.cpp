#include <userenv.h>
#include <windows.h>

#include <vector>

#include "platform/account.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace zq::platform {

Error lookupHomeDirectory(std::string& home) {
  win32::KernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) {
    return win32::lastError("account lookup");
  }
  DWORD size = 0;
  GetUserProfileDirectoryW(token.get(), nullptr, &size);
  if (size == 0) return win32::lastError("account lookup");
  std::vector<wchar_t> buffer(size);
  if (!GetUserProfileDirectoryW(token.get(), buffer.data(), &size)) {
    return win32::lastError("account lookup");
  }
  home = win32::narrow(std::wstring_view(buffer.data()));
  return {};
}

}  // namespace zq::platform
