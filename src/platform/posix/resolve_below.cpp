#include "platform/posix/resolve_below.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "core/nul_check.h"
#include "platform/posix/descriptors.h"

namespace zq::posix {
namespace {

// Cleared once the kernel answers that it has no openat2, and by the test
// switch; the element walk then does the same job.
std::atomic<bool> kernelResolves{true};

int fail(int code) {
  errno = code;
  return -1;
}

int openByKernel(int dirFd, const char* relative, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<unsigned>(flags) | O_CLOEXEC;
  // Only O_CREAT and O_TMPFILE take a mode; openat2 refuses one otherwise.
  if (flags & O_CREAT) how.mode = mode;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  for (int attempt = 0;; ++attempt) {
    const long fd = ::syscall(SYS_openat2, dirFd, relative, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // EAGAIN: a rename elsewhere raced the resolution; it is safe to retry.
    if ((errno == EAGAIN && attempt < 16) || errno == EINTR) continue;
    return -1;
  }
}

// Whether `name` in `dirFd` is a symbolic link itself.
bool isLinkAt(int dirFd, const char* name) {
  struct stat st;
  return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

int openOne(int dirFd, const std::string& name, int flags, mode_t mode) {
  if (name == "..") return fail(EXDEV);
  const int fd = ::openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    // O_DIRECTORY meets the link itself and calls it no folder.
    if (errno == ENOTDIR && isLinkAt(dirFd, name.c_str())) return fail(ELOOP);
    return -1;
  }
  if (flags & O_PATH) {
    // With O_PATH, O_NOFOLLOW opens a link itself instead of refusing it.
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISLNK(st.st_mode)) {
      ::close(fd);
      return fail(ELOOP);
    }
  }
  return fd;
}

int openByWalk(int dirFd, const std::string& relative, int flags, mode_t mode) {
  Fd held;  // the folder reached so far, once past dirFd
  int at = dirFd;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    const std::string name =
        relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) {
      return openOne(at, name.empty() ? "." : name, flags, mode);
    }
    if (!name.empty() && name != ".") {
      Fd next(openOne(at, name, O_PATH | O_DIRECTORY, 0));
      if (!next) return -1;
      held = std::move(next);
      at = held.get();
    }
    start = slash + 1;
  }
}

}  // namespace

int openBelow(int dirFd, const std::string& relative, int flags, mode_t mode) {
  if (holdsNul(relative)) return fail(EINVAL);
  if (!relative.empty() && relative.front() == '/') return fail(EXDEV);
  const char* path = relative.empty() ? "." : relative.c_str();
  if (kernelResolves.load(std::memory_order_relaxed)) {
    const int fd = openByKernel(dirFd, path, flags, mode);
    if (fd >= 0 || errno != ENOSYS) return fd;
    kernelResolves.store(false, std::memory_order_relaxed);
  }
  return openByWalk(dirFd, relative, flags, mode);
}

void forceElementWalk(bool on) { kernelResolves.store(!on, std::memory_order_relaxed); }

}  // namespace zq::posix
