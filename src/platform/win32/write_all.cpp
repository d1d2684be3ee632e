/*
 * Repeats WriteFile until the buffer is used up, and stops at the first failure.
 */
#include "platform/win32/write_all.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace zq::win32 {

Error writeAll(void* handle, const void* data, std::size_t n, const std::string& context) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // WriteFile takes a 32-bit count; capping pieces at 1 GiB keeps the cast from truncating
    // larger sizes.
    const DWORD piece = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle), p, piece, &written, nullptr)) {
      return lastError(context);
    }
    if (written == 0) return systemError(ERROR_DISK_FULL, context);
    p += written;
    n -= written;
  }
  return {};
}

}  // namespace zq::win32
