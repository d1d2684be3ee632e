/*
 * Moves one path to a name that is still free, and turns a path into a form fit for comparing.
 * moveFile first tries a rename that refuses to replace anything; only EXDEV, the answer for two
 * file systems, leads on to moveAcross, which copies a regular file or remakes a symbolic link and
 * then deletes the source. Failures carry errno, read before another call can overwrite it.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/move_file.h"
#include "core/path_rules.h"

namespace zq {
namespace {

// The last argument is true for ENOENT alone, which keeps a missing path apart from other
// failures.
Error errnoError(int code, const std::string& context) {
  return Error::system(code, context + ": " + std::strerror(code), code == ENOENT);
}

// c_str() is read up to the first NUL, so "a\0b" would reach the kernel as "a", a different path.
bool holdsNul(const std::string& s) { return s.find('\0') != std::string::npos; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failure of the close is seen.
  int close() {
    int rc = ::close(fd_);
    // Given up even when the close fails: the number may be reused at once, and the destructor
    // must not close it again.
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Error copyData(int from, int to, const std::string& context) {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errnoError(errno, context);
    }
    if (got == 0) return {};
    // A write may take only part: with 1000 bytes read and 600 written, the next pass writes 400
    // from offset 600.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errnoError(errno, context);
      }
      done += put;
    }
  }
}

// A regular file to another file system: a new file at `to` (never over an
// existing one) with the source's content, mode and times, made durable
// before the source goes. Any failure leaves the source as it was and no new
// file behind.
Error copyFileAcross(const std::string& from, const std::string& to, const struct stat& st) {
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (source.get() < 0) return errnoError(errno, from);
  // O_EXCL fails if the name is taken; mode 0600 keeps other users out until the data is complete
  // and fchmod sets the source's mode.
  Fd target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (target.get() < 0) return errnoError(errno, to);

  Error error = copyData(source.get(), target.get(), to);
  if (!error && ::fchmod(target.get(), st.st_mode & 07777) != 0) error = errnoError(errno, to);
  if (!error) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(target.get(), times);  // times are kept where the file system allows
  }
  // The copy must be on the disk before the source is unlinked, or a crash could lose both.
  if (!error && ::fsync(target.get()) != 0) error = errnoError(errno, to);
  if (target.close() != 0 && !error) error = errnoError(errno, to);
  if (!error && ::unlink(from.c_str()) != 0) error = errnoError(errno, from);
  if (error) ::unlink(to.c_str());
  return error;
}

Error linkAcross(const std::string& from, const std::string& to, const struct stat& st) {
  // Some file systems report size 0 for a link, hence 4096; readlink adds no NUL, so its result
  // gives the length to keep.
  std::string destination(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
  ssize_t n = ::readlink(from.c_str(), destination.data(), destination.size());
  if (n < 0) return errnoError(errno, from);
  destination.resize(static_cast<size_t>(n));
  if (::symlink(destination.c_str(), to.c_str()) != 0) return errnoError(errno, to);
  if (::unlink(from.c_str()) != 0) {
    Error error = errnoError(errno, from);
    ::unlink(to.c_str());
    return error;
  }
  return {};
}

Error moveAcross(const std::string& from, const std::string& to) {
  struct stat st {};
  // lstat describes a link itself, so a link is remade rather than the file it leads to copied.
  if (::lstat(from.c_str(), &st) != 0) return errnoError(errno, from);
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
    // lstat also finds a link that leads nowhere, which counts as a taken name.
    if (::lstat(to.c_str(), &st) == 0) return errnoError(EEXIST, to);
    code = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (code == 0) return {};
  }
  // Either rename attempt may have set this code.
  if (code == EXDEV) return moveAcross(from, to);
  return errnoError(code, from + " -> " + to);
}

Error comparablePath(const std::string& path, std::string& out) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    std::vector<char> buffer(4096);
    // ERANGE means the buffer is too short: it grows from 4096 to 8192 and so on.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return errnoError(errno, "working folder");
      buffer.resize(buffer.size() * 2);
    }
    absolute = std::string(buffer.data()) + "/" + path;
  }
  out = path::clean(absolute, path::Style::Slash);
  return {};
}

}  // namespace zq
