/*
 * Implements path-based file operations and the open-file classes on POSIX calls. The path
 * functions refuse a path with an embedded NUL before a system call could cut it short, and report
 * failures through errno. A ReadableFile is filled by open or adopt and then read by offset; a
 * NewFile is written, optionally flushed, and closed by finish. Both answer EBADF once their
 * handle is gone.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/nul_check.h"
#include "platform/fs.h"
#include "platform/posix/descriptors.h"
#include "platform/posix/errno_error.h"
#include "platform/posix/write_all.h"

namespace zq::platform {
namespace {

using posix::Dir;
using posix::errnoError;
using posix::Fd;
using posix::lastErrno;

// Matches exactly "." and ".."; names such as ".a" or "..." are ordinary entries.
bool isDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

Error queryAttributes(const std::string& path, Attributes* out) {
  if (Error e = refuseNul(path)) return e;
  struct stat st;
  // stat follows links, so a link to a folder counts as a folder and a dangling link fails as not
  // found.
  if (::stat(path.c_str(), &st) != 0) return lastErrno(path);
  if (out) out->isFolder = S_ISDIR(st.st_mode);
  return {};
}

Error makeFolders(const std::string& path, unsigned mode) {
  if (Error e = refuseNul(path)) return e;
  if (path.empty()) return errnoError(ENOENT, "empty path");
  // Mostly the folder is there already (an archive's entries share their
  // folders): one look answers that.
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return {};
  // Each prefix that ends before a separator, then the whole path.
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    // "/a/b/c" yields "/a", "/a/b", "/a/b/c": the search starts at index 1 to skip the root. A
    // doubled or final separator yields a part ending in "/", which is skipped because the shorter
    // prefix was already made.
    const std::string part = pos == std::string::npos ? path : path.substr(0, pos);
    if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), mode) != 0) {
      // Saved first, because the stat below overwrites errno.
      const int code = errno;
      struct stat st;
      // An existing folder may also answer "access denied" when its parent
      // forbids writing; only what is not a folder fails.
      if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // EEXIST here means that something other than a folder has the name, so it is reported as
        // ENOTDIR.
        return errnoError(code == EEXIST ? ENOTDIR : code, part);
      }
    }
    if (pos == std::string::npos) return {};
  }
}

Error readWholeFile(const std::string& path, std::string& out) {
  if (Error e = refuseNul(path)) return e;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return lastErrno(path);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return lastErrno(path);
  if (S_ISDIR(st.st_mode)) return errnoError(EISDIR, path);
  std::string data;
  // The size is a first guess only: special files report none, and a file
  // may grow while it is read.
  std::size_t capacity = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) + 1 : 65536;
  // The extra byte spares a regrowth: a file of 100 bytes gets 101, so the read that finds the end
  // still has room.
  data.resize(capacity);
  std::size_t used = 0;
  for (;;) {
    // Grown before reading, since a read of zero bytes returns 0 and would pass for the end of the
    // file.
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t got = ::read(fd.get(), data.data() + used, data.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastErrno(path);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  data.resize(used);
  // Assigned only on success, so a failed read leaves the caller's string as it was.
  out = std::move(data);
  return {};
}

Error listFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  if (Error e = refuseNul(path)) return e;
  Dir dir(::opendir(path.c_str()));
  if (!dir) return lastErrno(path);
  std::vector<std::string> found;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* e = ::readdir(dir.get())) {
    if (!isDotEntry(e->d_name)) found.emplace_back(e->d_name);
    errno = 0;
  }
  if (errno != 0) return lastErrno(path);
  names = std::move(found);
  return {};
}

// Returns the path unchanged, so a relative path stays relative.
Error systemFullPath(const std::string& path, std::string& out) {
  if (Error e = refuseNul(path)) return e;
  out = path;
  return {};
}

Error syncFolder(const std::string& path) {
  if (Error e = refuseNul(path)) return e;
  Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return lastErrno(path);
  if (::fsync(folder.get()) != 0) return lastErrno(path);
  return {};
}

bool flushesInPool() { return true; }

// Half the soft limit on open descriptors, leaving the rest for other uses: 1024 gives 512. The
// result is 0 when there is no limit or it cannot be read.
std::size_t replacedFilesToHold() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur / 2);
}

void NativeFileTraits::close(Value handle) { ::close(static_cast<int>(handle)); }

Error ReadableFile::open(const std::string& path) {
  close();
  if (Error e = refuseNul(path)) return e;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return lastErrno(path);
  // Opening a folder read-only succeeds on POSIX, so adopt has to refuse it.
  return adopt(NativeFile(fd.release()), path);
}

Error ReadableFile::adopt(NativeFile handle, const std::string& path) {
  close();
  struct stat st;
  if (::fstat(static_cast<int>(handle.get()), &st) != 0) return lastErrno(path);
  if (S_ISDIR(st.st_mode)) return errnoError(EISDIR, path);
  // Size and handle are set only after both checks, so a failed adopt leaves the object closed.
  // The size is the one at opening and does not follow later growth.
  size_ = static_cast<std::uint64_t>(st.st_size);
  handle_ = std::move(handle);
  return {};
}

// Loops over short reads, so success with `got` below `n` means the file ended. pread leaves the
// descriptor's own position alone. After a failure `got` still counts the bytes already read.
Error ReadableFile::readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (!handle_) return errnoError(EBADF, "file not open");
  const int fd = static_cast<int>(handle_.get());
  auto* p = static_cast<char*>(buffer);
  while (got < n) {
    const ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return lastErrno("read");
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return {};
}

void ReadableFile::close() {
  handle_.reset();
  size_ = 0;
}

Error NewFile::write(const void* data, std::size_t n) {
  if (!handle_) return errnoError(EBADF, "file not open");
  return posix::writeAll(static_cast<int>(handle_.get()), data, n, path_);
}

Error NewFile::syncData() {
  if (!handle_) return errnoError(EBADF, "file not open");
  if (::fdatasync(static_cast<int>(handle_.get())) != 0) return lastErrno(path_);
  return {};
}

Error NewFile::close() {
  if (!handle_) return errnoError(EBADF, "file not open");
  // The handle is released before the result is known: Linux frees the descriptor even when close
  // fails, and a second close could hit a reused number.
  if (::close(static_cast<int>(handle_.release())) != 0) return lastErrno(path_);
  return {};
}

Error NewFile::finish() { return close(); }

// Offset 0 with length 0 covers the whole file; the call starts writing dirty pages without
// waiting for them to finish.
void NewFile::startWriteBack() {
  // Only a hint: the flush that follows waits for whatever it did not do.
  if (handle_) ::sync_file_range(static_cast<int>(handle_.get()), 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace zq::platform
