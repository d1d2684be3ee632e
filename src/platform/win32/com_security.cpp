#include "platform/win32/com_security.h"

#include <windows.h>

#include <objbase.h>

#include "platform/win32/wide.h"

namespace zq::win32 {

Error lockComSecurity() {
  // The window's later OleInitialize on this thread finds the apartment
  // made and keeps it.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(hr)) return systemError(static_cast<unsigned long>(hr), "COM");
  hr = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                            RPC_C_IMP_LEVEL_IDENTIFY, nullptr,
                            EOAC_NO_CUSTOM_MARSHAL | EOAC_DISABLE_AAA, nullptr);
  if (FAILED(hr)) return systemError(static_cast<unsigned long>(hr), "COM security");
  return {};
}

}  // namespace zq::win32
