#include <userenv.h>
#include <windows.h>

#include <vector>

#include "platform/account.h"
#include "platform/win32/wide.h"

namespace zq::platform {
namespace {

struct TokenHandle {
  HANDLE h = nullptr;
  ~TokenHandle() {
    if (h != nullptr) CloseHandle(h);
  }
};

}  // namespace

Error lookupHomeDirectory(std::string& home) {
  TokenHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token.h)) {
    return win32::lastError("account lookup");
  }
  DWORD size = 0;
  GetUserProfileDirectoryW(token.h, nullptr, &size);
  if (size == 0) return win32::lastError("account lookup");
  std::vector<wchar_t> buffer(size);
  if (!GetUserProfileDirectoryW(token.h, buffer.data(), &size)) {
    return win32::lastError("account lookup");
  }
  home = win32::narrow(std::wstring_view(buffer.data()));
  return {};
}

}  // namespace zq::platform
