/*
 * Repeats a failing system call while its error code says that the file is held for a moment.
 */
#include "platform/win32/busy_retry.h"

#include <windows.h>

#include <algorithm>

namespace zq::win32 {

bool isBusyCode(unsigned long code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED;
}

bool retryWhileBusy(const std::function<bool()>& attempt) {
  unsigned waited = 0;
  unsigned wait = 10;
  for (;;) {
    if (attempt()) return true;
    const DWORD code = GetLastError();
    if (!isBusyCode(code) || waited >= kBusyWaitMs) {
      SetLastError(code);
      return false;
    }
    // The pauses run 10, 20, 40, 80, 160, then 250 ms; once 1810 ms are spent, the last is cut to
    // 190.
    wait = std::min(wait, kBusyWaitMs - waited);
    Sleep(wait);
    waited += wait;
    wait = std::min(wait * 2, 250u);
  }
}

}  // namespace zq::win32
