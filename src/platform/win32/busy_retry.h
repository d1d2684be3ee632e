#pragma once

#include <functional>

// Real-time scanners, indexers and backup tools open a file for a moment
// right after it was written or renamed. A replacement, rename or removal
// that meets such a handle fails with a sharing violation or "access denied"
// although it would work a few milliseconds later. Include only from
// Windows-only .cpp files.
namespace zq::win32 {

// ERROR_SHARING_VIOLATION and ERROR_ACCESS_DENIED.
bool isBusyCode(unsigned long code);

// Runs `attempt` (true on success, the system's code left in GetLastError()
// on failure) again after growing waits while it fails with a busy code, for
// at most about kBusyWaitMs of waiting in all. Returns the last attempt's
// result with its code still in GetLastError().
inline constexpr unsigned kBusyWaitMs = 2000;
bool retryWhileBusy(const std::function<bool()>& attempt);

}  // namespace zq::win32
