#include "platform/posix/remove_at.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/descriptors.h"
#include "platform/posix/errno_error.h"

namespace zq::posix {
namespace {

bool isDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

// Removes `name` in `dirFd` with everything below it. Every step is taken
// relative to the descriptor of the folder that holds the item, and folders
// are opened without following links, so a folder swapped for a link while
// it is emptied stops the removal instead of leading it elsewhere.
Error removeAt(int dirFd, const char* name, const std::string& path) {
  struct stat st;
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Error() : lastErrno(path);
  }
  if (!S_ISDIR(st.st_mode)) {
    // Files, links and everything else: the entry itself goes.
    if (::unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) return lastErrno(path);
    return {};
  }
  // A folder without write or search permission cannot be emptied.
  if ((st.st_mode & 0700) != 0700) {
    ::fchmodat(dirFd, name, (st.st_mode & 07777) | 0700, AT_SYMLINK_NOFOLLOW);
  }
  Fd folder(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder)
    return errno == ELOOP
               ? Error::system(ELOOP, path + ": leads through a link below the folder", false)
               : lastErrno(path);
  std::vector<std::string> names;
  {
    posix::Dir list(::fdopendir(::dup(folder.get())));
    if (!list) return lastErrno(path);
    errno = 0;
    while (const dirent* e = ::readdir(list.get())) {
      if (!isDotEntry(e->d_name)) names.emplace_back(e->d_name);
      errno = 0;
    }
    if (errno != 0) return lastErrno(path);
  }
  for (const std::string& child : names) {
    if (Error e = removeAt(folder.get(), child.c_str(), path + "/" + child)) return e;
  }
  if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return lastErrno(path);
  return {};
}

}  // namespace zq::posix
