#include "platform/win32/own_folder_security.h"

#include <windows.h>
// After windows.h.
#include <sddl.h>

#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace zq::win32 {
namespace {

// The string form of the SID of the account that runs this process.
Error accountSid(std::wstring& out) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return lastError("access token");
  KernelHandle token(raw);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return lastError("access token");
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) return lastError("account");
  out = text;
  LocalFree(text);
  return {};
}

}  // namespace

OwnFolderSecurity::OwnFolderSecurity() = default;
OwnFolderSecurity::~OwnFolderSecurity() {
  if (descriptor_) LocalFree(descriptor_);
}

Error OwnFolderSecurity::make() {
  std::wstring user;
  if (Error e = accountSid(user)) return e;
  // A protected list, so nothing is inherited from the user's folder. On the
  // folder itself: full control for SYSTEM and Administrators, reading for
  // the user; the OWNER RIGHTS entry takes the implicit right to change the
  // permissions from whoever owns it. Inherited by what is created inside
  // only: full control for the three, as in the user's folder.
  const std::wstring sddl =
      L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;" + user +
      L")(A;;0x1200a9;;;OW)(A;OICIIO;FA;;;SY)(A;OICIIO;FA;;;BA)(A;OICIIO;FA;;;" + user + L")";
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &made,
                                                            nullptr)) {
    return lastError("security descriptor");
  }
  if (descriptor_) LocalFree(descriptor_);
  descriptor_ = made;
  return {};
}

}  // namespace zq::win32
