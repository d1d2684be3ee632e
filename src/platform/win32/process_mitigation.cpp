/*
 * Turns on the redirection trust policy for this process and reads back whether it is in force.
 * The overloads without parameters look the system call up by name and pass the pointer on, null
 * when kernel32 does not export it. The overloads that take a pointer test for null first and do
 * the work.
 */
#include "platform/win32/process_mitigation.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace zq::win32 {
namespace {

// Loaded in every process already: looking it up loads nothing.
FARPROC kernelCall(const char* name) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel ? GetProcAddress(kernel, name) : nullptr;
}

}  // namespace

Error trustOnlyAdministratorRedirections(SetMitigationFn set) {
  if (!set) return Error::make("redirection trust: the system has no SetProcessMitigationPolicy");
  PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY policy{};
  policy.EnforceRedirectionTrust = 1;
  // Nonzero means success here. On zero, lastError has to run next, before another system call can
  // replace the thread's error code.
  if (set(ProcessRedirectionTrustPolicy, &policy, sizeof policy) != 0) return {};
  return lastError("redirection trust: not taken");
}

bool redirectionTrustIsOn(GetMitigationFn get) {
  if (!get) return false;
  PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY policy{};
  if (get(GetCurrentProcess(), ProcessRedirectionTrustPolicy, &policy, sizeof policy) == 0) {
    return false;
  }
  return policy.EnforceRedirectionTrust != 0;
}

Error trustOnlyAdministratorRedirections() {
  return trustOnlyAdministratorRedirections(reinterpret_cast<SetMitigationFn>(
      reinterpret_cast<void*>(kernelCall("SetProcessMitigationPolicy"))));
}

bool redirectionTrustIsOn() {
  return redirectionTrustIsOn(reinterpret_cast<GetMitigationFn>(
      reinterpret_cast<void*>(kernelCall("GetProcessMitigationPolicy"))));
}

}  // namespace zq::win32
