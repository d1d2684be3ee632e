#include "platform/win32/process_mitigation.h"

#include <windows.h>

namespace zq::win32 {

bool trustOnlyAdministratorRedirections(SetMitigationFn set) {
  if (!set) return false;
  PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY policy{};
  policy.EnforceRedirectionTrust = 1;
  return set(ProcessRedirectionTrustPolicy, &policy, sizeof policy) != 0;
}

bool trustOnlyAdministratorRedirections() {
  // Loaded in every process already: looking it up loads nothing.
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return false;
  const auto set = reinterpret_cast<SetMitigationFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessMitigationPolicy")));
  return trustOnlyAdministratorRedirections(set);
}

}  // namespace zq::win32
