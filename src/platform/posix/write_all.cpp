/*
 * Writes a whole buffer to a descriptor, in pieces of at most 1 GiB, going on after short writes
 * and interrupted calls.
 */
#include "platform/posix/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "platform/posix/errno_error.h"

namespace zq::posix {

Error writeAll(int fd, const void* data, std::size_t n, const std::string& context) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const std::size_t piece = n > (1u << 30) ? (1u << 30) : n;
    const ssize_t got = ::write(fd, p, piece);
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastErrno(context);
    }
    // Without this, a write that takes nothing would be repeated forever.
    if (got == 0) return errnoError(ENOSPC, context);
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace zq::posix
