#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/path_rules.h"
#include "core/work_progress.h"
#include "platform/move.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/errno_error.h"

namespace zq {
namespace {

using posix::errnoError;
using posix::Fd;
using posix::lastErrno;

bool holdsNul(const std::string& s) { return s.find('\0') != std::string::npos; }

Error copyData(int from, int to, std::uint64_t total, const std::string& context) {
  std::vector<char> buffer(1 << 20);
  WorkTurns turns;  // the window's turn between pieces of a long copy
  for (std::uint64_t copied = 0;; turns.turn(copied, total)) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastErrno(context);
    }
    if (got == 0) return {};
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return lastErrno(context);
      }
      done += put;
    }
    copied += static_cast<std::uint64_t>(got);
  }
}

// A regular file to another file system: a new file at `to` (never over an
// existing one) with the source's content, mode and times, made durable
// before the source goes. Any failure leaves the source as it was and no new
// file behind.
Error copyFileAcross(const std::string& from, const std::string& to, const struct stat& st) {
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!source) return lastErrno(from);
  Fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!target) return lastErrno(to);

  Error error = copyData(source.get(), target.get(), static_cast<std::uint64_t>(st.st_size), to);
  if (!error && ::fchmod(target.get(), st.st_mode & 07777) != 0) error = lastErrno(to);
  if (!error) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(target.get(), times);  // times are kept where the file system allows
  }
  if (!error && ::fsync(target.get()) != 0) error = lastErrno(to);
  // Closed here rather than by the owner, so that a failed close is seen.
  if (::close(target.release()) != 0 && !error) error = lastErrno(to);
  if (!error && ::unlink(from.c_str()) != 0) error = lastErrno(from);
  if (error) ::unlink(to.c_str());
  return error;
}

Error linkAcross(const std::string& from, const std::string& to, const struct stat& st) {
  std::string destination(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
  ssize_t n = ::readlink(from.c_str(), destination.data(), destination.size());
  if (n < 0) return lastErrno(from);
  destination.resize(static_cast<size_t>(n));
  if (::symlink(destination.c_str(), to.c_str()) != 0) return lastErrno(to);
  if (::unlink(from.c_str()) != 0) {
    Error error = lastErrno(from);
    ::unlink(to.c_str());
    return error;
  }
  return {};
}

Error moveAcross(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return lastErrno(from);
  if (S_ISREG(st.st_mode)) return copyFileAcross(from, to, st);
  if (S_ISLNK(st.st_mode)) return linkAcross(from, to, st);
  return errnoError(EXDEV, from + ": only files move to another file system");
}

}  // namespace

Error moveFile(const std::string& from, const std::string& to) {
  if (holdsNul(from) || holdsNul(to)) return Error::make("path holds a NUL character");
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int code = errno;
  if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
    // A file system without the no-replace rename: look first, then rename.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return errnoError(EEXIST, to);
    code = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (code == 0) return {};
  }
  if (code == EXDEV) return moveAcross(from, to);
  return errnoError(code, from + " -> " + to);
}

Error comparablePath(const std::string& path, std::string& out) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return lastErrno("working folder");
      buffer.resize(buffer.size() * 2);
    }
    absolute = std::string(buffer.data()) + "/" + path;
  }
  out = path::clean(absolute, path::Style::Slash);
  return {};
}

}  // namespace zq
