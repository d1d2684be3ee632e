/*
 * Moves named items from one folder to another through descriptors that stay open, so later calls
 * reach the same two folders even after their paths are renamed. MoveBetween::open comes first;
 * until it succeeds the other methods return EBADF. A move is a rename that refuses a taken name,
 * and its error can be sorted with isTaken and isAcrossVolumes. Across file systems the rename
 * fails with EXDEV, and the item can be copied instead. The copy leaves the source in place, so
 * removing it is a separate call that belongs after a successful copy.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/nul_check.h"
#include "core/path_rules.h"
#include "core/work_progress.h"
#include "platform/move.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/remove_at.h"
#include "platform/step_observer.h"

namespace zq {
namespace {

using posix::errnoError;
using posix::Fd;
using posix::lastErrno;

// Copies until read returns 0, not until `total` bytes: `total` only feeds the progress report, so
// a file that grew since it was measured is still copied to its end.
Error copyData(int from, int to, std::uint64_t total, const std::string& context) {
  std::vector<char> buffer(1 << 20);
  WorkTurns turns;  // the window's turn between pieces of a long copy
  for (std::uint64_t copied = 0;; turns.reportAndServeWindow(copied, total)) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastErrno(context);
    }
    if (got == 0) return {};
    // A write may take less than it was given. With 1048576 bytes read and 400000 written, the
    // next turn starts at offset 400000 with 648576 left.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return lastErrno(context);
      }
      done += put;
    }
    copied += static_cast<std::uint64_t>(got);
    platform::reachedStep("copying");
  }
}

// A copy of the file or link `name` in `fromFd` as the new item `newName`
// in `toFd` (another file system): data, mode and times, on the disk when it
// returns. A failure removes what was made of it.
Error copyAcrossAt(int fromFd, const std::string& name, int toFd, const std::string& newName,
                   const std::string& context) {
  struct stat st {};
  if (::fstatat(fromFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastErrno(context);
  if (S_ISLNK(st.st_mode)) {
    // Some file systems report size 0 for a link, so 4096 bytes stand ready then; readlinkat adds
    // no NUL, and its count sets the real length.
    std::string destination(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    const ssize_t n = ::readlinkat(fromFd, name.c_str(), destination.data(), destination.size());
    if (n < 0) return lastErrno(context);
    destination.resize(static_cast<size_t>(n));
    if (::symlinkat(destination.c_str(), toFd, newName.c_str()) != 0) return lastErrno(context);
    return {};
  }
  // The same code as the failed rename, so isAcrossVolumes is true for a folder here too: after
  // copyIn it no longer means that a copy would help.
  if (!S_ISREG(st.st_mode)) {
    return errnoError(EXDEV, context + ": only files move to another file system");
  }
  Fd source(::openat(fromFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!source) return lastErrno(context);
  // O_EXCL makes a taken name fail before the cleanup below can apply, so an item that stood there
  // already is never unlinked. Mode 0600 keeps other users out while the data is incomplete.
  Fd target(::openat(toFd, newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!target) return lastErrno(context);
  Error error =
      copyData(source.get(), target.get(), static_cast<std::uint64_t>(st.st_size), context);
  // Set on the descriptor after the data is written: the umask does not cut this mode, as it would
  // the one given to openat.
  if (!error && ::fchmod(target.get(), st.st_mode & 07777) != 0) error = lastErrno(context);
  if (!error) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(target.get(), times);  // times are kept where the file system allows
  }
  if (!error && ::fdatasync(target.get()) != 0) error = lastErrno(context);
  // Closed by hand because close can report a late write failure; an earlier error is kept, being
  // nearer the cause.
  if (::close(target.release()) != 0 && !error) error = lastErrno(context);
  if (error) ::unlinkat(toFd, newName.c_str(), 0);
  return error;
}

// True for exactly one path element. The calls below take names relative to a folder descriptor,
// so a "/" or ".." would lead them out of that folder.
bool isElement(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         !holdsNul(name);
}

// Gives `name` in `fromFd` the name `newName` in `toFd` where nothing stands.
Error renameFreeAt(int fromFd, const std::string& name, int toFd, const std::string& newName,
                   const std::string& context) {
  if (!isElement(name) || !isElement(newName)) return errnoError(EINVAL, context);
  if (::renameat2(fromFd, name.c_str(), toFd, newName.c_str(), RENAME_NOREPLACE) == 0) return {};
  int code = errno;
  if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
    // A file system without the no-replace rename: look first, then rename.
    struct stat st {};
    if (::fstatat(toFd, newName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return errnoError(EEXIST, context);
    }
    code = ::renameat(fromFd, name.c_str(), toFd, newName.c_str()) == 0 ? 0 : errno;
    if (code == 0) return {};
  }
  return errnoError(code, context);
}

}  // namespace

// Both descriptors are opened with O_PATH: they serve as bases for the calls ending in "at" but
// cannot be read or synced themselves. The strings only build error texts, which join folder and
// name without adding a "/".
struct MoveBetween::State {
  Fd from;
  Fd to;
  std::string fromFolder;
  std::string toFolder;
};

MoveBetween::MoveBetween() = default;
MoveBetween::~MoveBetween() = default;

Error MoveBetween::open(const std::string& sourceFolder, const std::string& targetFolder) {
  // Dropped first and set again only when both folders are open, so a failed open leaves no
  // half-open pair and no earlier one in use.
  state_.reset();
  if (Error e = refuseNul(sourceFolder)) return e;
  if (Error e = refuseNul(targetFolder)) return e;
  auto s = std::make_unique<State>();
  s->from.reset(::open(sourceFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!s->from) return lastErrno(sourceFolder);
  s->to.reset(::open(targetFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!s->to) return lastErrno(targetFolder);
  s->fromFolder = sourceFolder;
  s->toFolder = targetFolder;
  state_ = std::move(s);
  return {};
}

Error MoveBetween::moveIn(const std::string& name, const std::string& newName) {
  if (!state_) return errnoError(EBADF, "folders not open");
  return renameFreeAt(state_->from.get(), name, state_->to.get(), newName,
                      name + " -> " + state_->toFolder + newName);
}

Error MoveBetween::renameInTarget(const std::string& name, const std::string& newName) {
  if (!state_) return errnoError(EBADF, "folders not open");
  return renameFreeAt(state_->to.get(), name, state_->to.get(), newName,
                      state_->toFolder + name + " -> " + newName);
}

Error MoveBetween::copyIn(const std::string& name, const std::string& newName) {
  if (!state_) return errnoError(EBADF, "folders not open");
  const std::string context = name + " -> " + state_->toFolder + newName;
  if (!isElement(name) || !isElement(newName)) return errnoError(EINVAL, context);
  return copyAcrossAt(state_->from.get(), name, state_->to.get(), newName, context);
}

Error MoveBetween::standsInTarget(const std::string& name, bool& stands) {
  stands = false;
  if (!state_) return errnoError(EBADF, "folders not open");
  if (!isElement(name)) return errnoError(EINVAL, name);
  struct stat st {};
  // The link itself is looked at, so one that points nowhere still counts as standing there.
  if (::fstatat(state_->to.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    stands = true;
    return {};
  }
  return errno == ENOENT ? Error() : lastErrno(state_->toFolder + name);
}

// An item already gone counts as removed, so the call can be repeated after an interruption.
Error MoveBetween::removeInSource(const std::string& name) {
  if (!state_) return errnoError(EBADF, "folders not open");
  if (!isElement(name)) return errnoError(EINVAL, name);
  // Only what a copy to another volume leaves: a file or a link.
  if (::unlinkat(state_->from.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return lastErrno(state_->fromFolder + name);
  }
  return {};
}

// Asks the kernel where the held folders are now, which can differ from the paths given to open.
// Both results end in "/", and the root stays a single "/".
Error MoveBetween::heldPaths(std::string& source, std::string& target) {
  if (!state_) return errnoError(EBADF, "folders not open");
  for (auto [fd, out] : {std::pair{state_->from.get(), &source}, {state_->to.get(), &target}}) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    // readlink cuts a long path without an error, so a completely filled buffer is treated as a
    // failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return lastErrno(link);
    *out = std::string(buffer.data(), static_cast<std::size_t>(n));
    if (out->back() != '/') *out += '/';
  }
  return {};
}

Error MoveBetween::syncFolders() {
  if (!state_) return errnoError(EBADF, "folders not open");
  for (const Fd* folder : {&state_->to, &state_->from}) {
    // fsync refuses an O_PATH descriptor, so the folder is opened again for reading through it.
    // The target goes first: the new name is on the disk before the source's change is forced
    // there.
    Fd dir(::openat(folder->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || ::fsync(dir.get()) != 0) return lastErrno(state_->toFolder);
  }
  return {};
}

Error MoveBetween::removeInTarget(const std::string& name) {
  if (!state_) return errnoError(EBADF, "folders not open");
  if (!isElement(name)) return errnoError(EINVAL, name);
  return posix::removeAt(state_->to.get(), name.c_str(), state_->toFolder + name);
}

// A rename that finds a folder with content in its place may answer ENOTEMPTY instead of EEXIST.
bool isTaken(const Error& e) { return e && (e.code() == EEXIST || e.code() == ENOTEMPTY); }

bool isAcrossVolumes(const Error& e) { return e && e.code() == EXDEV; }

// Links here are opened as themselves.
bool isResolvedLink(const Error&) { return false; }

// A relative path is put behind the working folder before cleaning: "b" in "/a" becomes "/a/b".
// The file system is not asked about the path itself, so it need not exist.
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
